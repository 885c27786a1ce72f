#ifndef VEXEL_PORTAL_RENDERER_H
#define VEXEL_PORTAL_RENDERER_H

// PortalRenderer: one scenario's rooms-and-portals store. The scene side describes rooms,
// portals, room groups and the objects in rooms through the visual server's room calls, which
// forward here with the handle (pool slot + 1, 0 = none) their RID holds; rooms_finalize then
// builds the room lookup tree and, when asked, the PVS, and loads the system. Destroying any
// room, portal, room group or room-bound instance unloads it again: the scene side rebuilds and
// finalizes after every change. While loaded and active the scenario culls through
// cull_instances.
//
// Ids held by one entry about another (portal ids in rooms, room ids in portals) are only
// trusted for one build: every lookup checks them against the lists, so a destroy that leaves
// them stale never reads outside a list.
//
// Main thread only; no lock of its own (the gameplay monitor's messages go out under the
// callbacks' lock).

#include "core/math/camera_matrix.h"
#include "core/string/ustring.h"
#include "core/templates/vector.h"
#include "servers/visual/portals/pooled_list.h"
#include "servers/visual/portals/portal_occluder_types.h"
#include "servers/visual/portals/portal_gameplay_monitor.h"
#include "servers/visual/portals/portal_rooms_bsp.h"
#include "servers/visual/portals/portal_tracer.h"
#include "servers/visual/portals/portal_types.h"

class PortalResources;
class VisualServerCallbacks;

class PortalRenderer {
    friend class PortalRoomsBSP;
    friend class PortalTracer;
    friend class PVSBuilder;
    friend class PortalGameplayMonitor;

public:
    typedef VSPortalTypes::PortalEntry PortalEntry;
    typedef VSPortalTypes::RoomEntry RoomEntry;
    typedef VSPortalTypes::RoomGroupEntry RoomGroupEntry;
    typedef VSPortalTypes::StaticEntry StaticEntry;
    typedef VSPortalTypes::StaticGhostEntry StaticGhostEntry;
    typedef VSPortalTypes::MovingEntry MovingEntry;
    typedef VSPortalTypes::GhostEntry GhostEntry;
    typedef VSPortalTypes::MovingBase MovingBase;

    // The cull output stops here.
    static constexpr int MAX_CULL_RESULTS = 65536;

    // The visual server's instance as the renderer sees it.
    struct InstanceView {
        AABB world_bounds;
        uint32_t base_type = 0;
        int portal_mode = 0;
        ObjectID object_id = 0;
    };
    // Reads an instance held by a static or moving entry; the scene installs it.
    typedef bool (*InstanceReader)(const RID_Data *p_instance, InstanceView &r_view);

private:
    LocalVector<uint32_t> room_pool_ids;   // room id -> room pool slot
    LocalVector<uint32_t> portal_pool_ids; // portal id -> portal pool slot
    LocalVector<StaticEntry> statics;
    LocalVector<StaticGhostEntry> static_ghosts;
    PooledList<PortalEntry> portal_pool;
    PooledList<RoomEntry> room_pool;
    PooledList<RoomGroupEntry> roomgroup_pool;
    PooledList<MovingEntry> moving_pool;
    ActivePooledList<GhostEntry> ghost_pool;
    LocalVector<uint32_t> moving_list_global;
    LocalVector<uint32_t> moving_list_roaming;

    ActivePooledList<VSPortalTypes::VSOccluder_Instance> occluder_pool;
    const PortalResources *resources = nullptr; // the scene's occluder shapes; not owned
    PooledList<VSPortalTypes::OccluderSphereData> occluder_world_spheres;
    PooledList<VSPortalTypes::OccluderPolyData> occluder_world_polys;
    PooledList<VSPortalTypes::OccluderHoleData> occluder_world_holes;

    LocalVector<uint16_t> pvs;
    LocalVector<uint16_t> secondary_pvs;
    bool pvs_available = false;

    bool active = true;
    bool loaded = false;
    bool debug_sprawl = false;
    bool logging = true;
    bool cull_using_pvs = false;
    bool use_secondary_pvs = false;
    bool use_signals = false;
    real_t roaming_expansion_margin = 1.0;

    PortalTracer tracer;
    VSPortalTypes::CullResult cull_result;
    PortalRoomsBSP rooms_bsp;
    PortalGameplayMonitor gameplay_monitor;

    LocalVector<uint8_t> room_bitfield; // one bit per room id, cleared before every placement walk
    uint32_t room_bitfield_room_count = 0;

    bool override_camera = false;
    Vector3 override_camera_pos;
    LocalVector<Plane> override_camera_planes;

    VisualServerCallbacks *callbacks = nullptr; // not owned
    InstanceReader instance_reader = nullptr;

    // Lookups by dense id; null for an id the list does not hold (a stale id after a destroy).
    RoomEntry *_room(int p_room_id);
    const RoomEntry *_room(int p_room_id) const;
    PortalEntry *_portal(int p_portal_id);
    const PortalEntry *_portal(int p_portal_id) const;

    void _prepare_room_bitfield();
    bool _room_bit_test_and_set(int p_room_id);
    bool _sprawl_static(int p_static_id, const AABB &p_bounds, const Vector<Vector3> &p_points, int p_room_id,
                        bool p_ghost);
    void _sprawl_moving(MovingBase &p_entry, uint32_t p_pool_id, bool p_ghost, int p_room_id);
    void _moving_remove_from_rooms(MovingBase &p_entry, uint32_t p_pool_id, bool p_ghost);
    void _update_mover(MovingBase &p_entry, uint32_t p_pool_id, bool p_ghost, const AABB &p_bounds, bool p_force);
    void _add_portal_planes_to_rooms();
    void _occluder_free_world_data(VSPortalTypes::VSOccluder_Instance &r_occ);
    void _occluder_remove_from_rooms(uint32_t p_occluder_id);
    void _occluders_place_in_rooms();
    const VSPortalTypes::VSOccluder_Resource *_occluder_stale_resource(const PortalResources &p_resources,
                                                                       VSPortalTypes::VSOccluder_Instance &r_occluder,
                                                                       bool &r_usable);

public:
    // A loaded conversion goes with its scenario: the engine's portals flag is cleared.
    ~PortalRenderer();
    // -- Portals, rooms, room groups ------------------------------------------------------------
    uint32_t portal_create();
    void portal_set_geometry(uint32_t p_portal, const Vector<Vector3> &p_points, real_t p_margin);
    void portal_link(uint32_t p_portal, uint32_t p_room_from, uint32_t p_room_to, bool p_two_way);
    void portal_set_active(uint32_t p_portal, bool p_active);
    void portal_destroy(uint32_t p_portal);

    uint32_t room_create();
    void room_prepare(uint32_t p_room, int32_t p_priority);
    void room_set_bound(uint32_t p_room, ObjectID p_room_object_id, const Vector<Plane> &p_convex, const AABB &p_aabb,
                        const Vector<Vector3> &p_verts);
    void room_destroy(uint32_t p_room);

    uint32_t roomgroup_create();
    void roomgroup_prepare(uint32_t p_roomgroup, ObjectID p_roomgroup_object_id);
    void roomgroup_add_room(uint32_t p_roomgroup, uint32_t p_room);
    void roomgroup_destroy(uint32_t p_roomgroup);

    // -- Objects in rooms -------------------------------------------------------------------------
    // STATIC_HANDLE, or 0 (with a report) for room handle 0.
    uint32_t room_add_instance(uint32_t p_room, RID_Data *p_instance, const AABB &p_aabb, bool p_dynamic,
                               const Vector<Vector3> &p_object_pts);
    void room_add_ghost(uint32_t p_room, ObjectID p_object_id, const AABB &p_aabb);

    uint32_t moving_create(RID_Data *p_instance, bool p_global, const AABB &p_aabb);
    void moving_update(uint32_t p_handle, const AABB &p_aabb, bool p_force = false);
    void moving_destroy(uint32_t p_handle);

    uint32_t roaming_ghost_create(ObjectID p_id, const AABB &p_aabb);
    void roaming_ghost_update(uint32_t p_handle, const AABB &p_aabb, bool p_force = false);
    void roaming_ghost_destroy(uint32_t p_handle);

    // -- Occluder instances (the shapes live in the scene's PortalResources) -----------------------
    uint32_t occluder_create();
    // Frees the world copies; with p_free also takes the instance out of its room and frees it.
    void occluder_destroy(uint32_t p_handle, bool p_free);
    void occluder_link_resource(uint32_t p_handle, uint32_t p_resource_handle, const PortalResources &p_resources);
    // Instances linked to the resource let go of it (its pool id is about to be reused).
    void occluder_resource_destroyed(uint32_t p_resource_handle);
    void occluder_set_transform(uint32_t p_handle, const Transform &p_xform);
    void occluder_set_active(uint32_t p_handle, bool p_active);
    // Keeps an active instance in the occluder list of the room holding its origin (while loaded).
    void occluder_update_room(uint32_t p_occluder_id);
    // Rebuild the world copies when the resource or the transform changed; false when unlinked or
    // linked to a resource of another type.
    bool occluder_ensure_up_to_date_sphere(const PortalResources &p_resources, uint32_t p_occluder_id);
    bool occluder_ensure_up_to_date_polys(const PortalResources &p_resources, uint32_t p_occluder_id);
    const VSPortalTypes::VSOccluder_Instance *get_occluder(uint32_t p_handle) const {
        return p_handle && p_handle <= occluder_pool.size() ? &occluder_pool[p_handle - 1] : nullptr;
    }
    const VSPortalTypes::OccluderSphereData &get_world_sphere(uint32_t p_id) const { return occluder_world_spheres[p_id]; }
    const VSPortalTypes::OccluderPolyData &get_world_poly(uint32_t p_id) const { return occluder_world_polys[p_id]; }
    const VSPortalTypes::OccluderHoleData &get_world_hole(uint32_t p_id) const { return occluder_world_holes[p_id]; }
    uint32_t get_world_sphere_count() const { return occluder_world_spheres.used_size_count(); }
    uint32_t get_world_poly_count() const { return occluder_world_polys.used_size_count(); }

    // -- The layout --------------------------------------------------------------------------------
    void rooms_and_portals_clear();
    void rooms_finalize(bool p_generate_pvs, bool p_cull_using_pvs, bool p_use_secondary_pvs, bool p_use_signals,
                        String p_pvs_filename, bool p_use_simple_pvs, bool p_log_pvs_generation);
    void rooms_unload(String p_reason);
    void rooms_set_active(bool p_active) { active = p_active; }
    // The depth limit is clamped to 0..255.
    void rooms_set_params(int p_portal_depth_limit, real_t p_roaming_expansion_margin);
    void rooms_set_debug_feature(int p_feature, bool p_active);
    void rooms_override_camera(bool p_override, const Vector3 &p_point, const Vector<Plane> *p_convex);
    void rooms_update_gameplay_monitor(const Vector<Vector3> &p_camera_positions);
    bool rooms_is_loaded() const { return loaded; }

    // -- Culling -----------------------------------------------------------------------------------
    // The visible instances for a camera, at most p_result_max (and MAX_CULL_RESULTS); -1 when the
    // camera is in no room (the caller culls without rooms). p_previous_room_id is a hint,
    // written back.
    int cull_instances(const Vector3 &p_point, const Vector<Plane> &p_convex, RID_Data **r_result, int p_result_max,
                       uint32_t p_mask, int32_t &r_previous_room_id);
    // The room holding the point, or -1.
    int find_room(const Vector3 &p_point, int p_previous_room_id = -1) const {
        return rooms_bsp.find_room(*this, p_point, p_previous_room_id);
    }

    // -- Reading back (tests, tools) ----------------------------------------------------------
    bool is_active() const { return active; }
    bool is_pvs_available() const { return pvs_available; }
    bool is_cull_using_pvs() const { return cull_using_pvs; }
    bool is_debug_sprawl() const { return debug_sprawl; }
    bool is_camera_overridden() const { return override_camera; }
    const Vector3 &get_override_camera_pos() const { return override_camera_pos; }
    const LocalVector<Plane> &get_override_camera_planes() const { return override_camera_planes; }
    real_t get_roaming_expansion_margin() const { return roaming_expansion_margin; }
    int get_portal_depth_limit() const { return tracer.get_depth_limit(); }
    int get_num_rooms() const { return room_pool_ids.size(); }
    int get_num_portals() const { return portal_pool_ids.size(); }
    int get_num_statics() const { return statics.size(); }
    const RoomEntry *get_room(int p_room_id) const { return _room(p_room_id); }
    const PortalEntry *get_portal(int p_portal_id) const { return _portal(p_portal_id); }
    const RoomEntry *get_room_by_handle(uint32_t p_handle) const;
    const PortalEntry *get_portal_by_handle(uint32_t p_handle) const;
    const MovingEntry *get_moving(uint32_t p_handle) const;
    const GhostEntry *get_ghost(uint32_t p_handle) const;
    const StaticEntry *get_static(uint32_t p_static_id) const {
        return p_static_id < statics.size() ? &statics[p_static_id] : nullptr;
    }
    // The room ids of a room's PVS (or secondary PVS); empty without one.
    Vector<int> get_room_pvs(int p_room_id, bool p_secondary = false) const;
    const VSPortalTypes::CullResult &get_cull_result() const { return cull_result; }
    int get_roaming_count() const { return moving_list_roaming.size(); }
    int get_global_count() const { return moving_list_global.size(); }

    void set_logging(bool p_logging) { logging = p_logging; }
    void set_resources(const PortalResources *p_resources) { resources = p_resources; }
    const PortalResources *get_resources() const { return resources; }
    OcclusionCuller &get_occlusion_culler() { return tracer.get_occlusion_culler(); }
    const OcclusionCuller &get_occlusion_culler() const { return tracer.get_occlusion_culler(); }
    // The live occluder instances (pool ids).
    LocalVector<uint32_t> get_occluder_ids() const;
    uint32_t get_occluder_count() const { return occluder_pool.active_size(); }
    void set_callbacks(VisualServerCallbacks *p_callbacks) { callbacks = p_callbacks; }
    void set_instance_reader(InstanceReader p_reader) { instance_reader = p_reader; }
};

#endif // VEXEL_PORTAL_RENDERER_H
