#ifndef VEXEL_PORTAL_TRACER_H
#define VEXEL_PORTAL_TRACER_H

// Finds, for one camera, the objects of a loaded PortalRenderer that can be seen: starting in the
// camera's room, it tests the room's objects against the view planes and, through each portal the
// view passes, narrows the planes to the portal's outline and goes on in the room behind. With
// the renderer culling by PVS, the rooms of the camera room's PVS are tested against the frustum
// instead. View plane normals point out of the visible region.

#include "core/math/plane.h"
#include "core/templates/local_vector.h"
#include "servers/visual/portals/portal_occlusion_culler.h"
#include "servers/visual/portals/portal_types.h"

class PortalRenderer;

class PortalTracer {
public:
    static constexpr int PLANE_SET_COUNT = 32;
    static constexpr int DEFAULT_DEPTH_LIMIT = 16;
    static constexpr int MAX_DEPTH_LIMIT = 255;

private:
    PortalRenderer *renderer = nullptr;
    Vector3 camera_position;
    VSPortalTypes::CullResult *result = nullptr;
    Plane near_plane;
    Plane far_plane;
    LocalVector<Plane> plane_sets[PLANE_SET_COUNT];
    uint8_t free_plane_sets[PLANE_SET_COUNT];
    int free_count = PLANE_SET_COUNT;
    int depth_limit = DEFAULT_DEPTH_LIMIT;
    uint32_t tick = 0;
    LocalVector<uint32_t> partial_planes;
    OcclusionCuller occlusion_culler;
    bool occlusion_enabled = false; // the room being culled has occluders in view

    void _trace_recursive(const uint8_t *p_pvs_mask, int p_depth, int p_room_id, const LocalVector<Plane> &p_planes,
                          int p_from_external_room_id);
    void _add_planes(const VSPortalTypes::PortalEntry &p_portal, bool p_outgoing, LocalVector<Plane> &r_planes) const;
    void _cull_room_statics(const VSPortalTypes::RoomEntry &p_room, const LocalVector<Plane> &p_planes);
    void _cull_room_moving(const VSPortalTypes::RoomEntry &p_room, const LocalVector<Plane> &p_planes);
    bool _aabb_outside(const AABB &p_aabb, const LocalVector<Plane> &p_planes) const;

public:
    // 0 outside (every point on or in front of the plane), 1 partly outside, 2 inside.
    static int classify_portal(const VSPortalTypes::PortalEntry &p_portal, const Plane &p_plane);

    // Clears p_result and fills it. Needs the near and the far plane first; with fewer planes, or
    // a start room of -1, the result stays empty.
    void trace(PortalRenderer &p_renderer, const Vector3 &p_camera, const LocalVector<Plane> &p_planes,
               int p_start_room_id, VSPortalTypes::CullResult &r_result);
    // The debug view of statics met more than once, from the room and its direct neighbours.
    void trace_sprawl_view(PortalRenderer &p_renderer, const Vector3 &p_camera, int p_start_room_id,
                           VSPortalTypes::CullResult &r_result);

    // Clamped to 0..MAX_DEPTH_LIMIT.
    void set_depth_limit(int p_limit);
    int get_depth_limit() const { return depth_limit; }
    uint32_t get_tick() const { return tick; }
    OcclusionCuller &get_occlusion_culler() { return occlusion_culler; }
    const OcclusionCuller &get_occlusion_culler() const { return occlusion_culler; }

    PortalTracer();

private:
    void _sprawl_recursive(int p_depth, int p_room_id);
};

#endif // VEXEL_PORTAL_TRACER_H
