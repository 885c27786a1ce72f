#ifndef VEXEL_PORTAL_OCCLUDER_TYPES_H
#define VEXEL_PORTAL_OCCLUDER_TYPES_H

// Records of occluders: shapes that hide what lies behind them. A resource holds a shape once, in
// local space (PortalResources); an instance places it in one scenario with a transform and keeps
// world-space copies, rebuilt when the resource or the transform changed. Handles are pool id + 1
// (0 = none); -1 (all bits) marks an unset id inside records.

#include "core/math/plane.h"
#include "core/math/transform.h"
#include "core/templates/local_vector.h"

namespace VSPortalTypes {

static constexpr uint32_t NO_ID = 0xFFFFFFFFu;

enum OccluderType : int32_t {
    OT_UNDEFINED = 0, // not prepared: never used for culling
    OT_SPHERE = 1,
    OT_MESH = 2, // convex polygons with up to MAX_HOLES holes each
};

struct OccluderSphereData {
    Vector3 pos;
    real_t radius = 0;
};

struct OccluderPolyData {
    static constexpr int MAX_POINTS = 8;
    static constexpr int MAX_HOLES = 4;
    int32_t num_verts = 0; // 0..MAX_POINTS
    Vector3 verts[MAX_POINTS];
    Plane plane; // in front: positive distance
    bool two_way = false; // a one-way polygon occludes only a camera in front of it
    int32_t num_holes = 0;
    uint32_t hole_pool_ids[MAX_HOLES] = {NO_ID, NO_ID, NO_ID, NO_ID};

    void reset() {
        num_verts = 0;
        num_holes = 0;
        two_way = false;
        for (int i = 0; i < MAX_HOLES; i++) {
            hole_pool_ids[i] = NO_ID;
        }
    }
};

struct OccluderHoleData {
    int32_t num_verts = 0; // 0..OccluderPolyData::MAX_POINTS
    Vector3 verts[OccluderPolyData::MAX_POINTS];
};

struct VSOccluder_Resource {
    static constexpr OccluderType OT_UNDEFINED = VSPortalTypes::OT_UNDEFINED;
    static constexpr OccluderType OT_SPHERE = VSPortalTypes::OT_SPHERE;
    static constexpr OccluderType OT_MESH = VSPortalTypes::OT_MESH;
    OccluderType type = OT_UNDEFINED;
    uint32_t revision = 0; // raised by every update: 0 means never filled
    LocalVector<uint32_t> list_ids; // local spheres or polygons, in input order
};

struct VSOccluder_Instance {
    static constexpr OccluderType OT_UNDEFINED = VSPortalTypes::OT_UNDEFINED;
    static constexpr OccluderType OT_SPHERE = VSPortalTypes::OT_SPHERE;
    static constexpr OccluderType OT_MESH = VSPortalTypes::OT_MESH;
    OccluderType type = OT_UNDEFINED;
    uint32_t revision = 0; // the resource revision the world data was built from; 0 forces a rebuild
    LocalVector<uint32_t> list_ids; // world spheres or polygons, parallel to the resource's
    uint32_t resource_pool_id = NO_ID;
    int32_t room_id = -1;
    Vector3 pt_center; // where the room was last looked up
    AABB aabb;         // of the world spheres (sphere occluders only)
    Transform xform;
    bool active = true;
};

} // namespace VSPortalTypes

#endif // VEXEL_PORTAL_OCCLUDER_TYPES_H
