// PortalRenderer: occluder instances of the scenario, their world-space copies and their rooms.
#include "servers/visual/portals/portal_renderer.h"

#include "servers/visual/portals/portal_resources.h"

using namespace VSPortalTypes;

// Hands out the pool id plus one, so that 0 can stand for no occluder; the methods taking a handle
// subtract the one again. All the fields are set here so that a reused slot starts without the
// resource, room or world copies of its former holder.
uint32_t PortalRenderer::occluder_create() {
    uint32_t id = 0;
    VSOccluder_Instance *occ = occluder_pool.request(id);
    occ->list_ids.clear();
    occ->type = OT_UNDEFINED;
    occ->revision = 0;
    occ->resource_pool_id = NO_ID;
    occ->room_id = -1;
    occ->active = true;
    occ->xform = Transform();
    occ->pt_center = Vector3();
    occ->aabb = AABB();
    return id + 1;
}

// The type decides which pool the ids in list_ids go back to, so callers change it only after this
// has run. The id list ends up empty, so a second call frees nothing.
void PortalRenderer::_occluder_free_world_data(VSOccluder_Instance &r_occ) {
    if (r_occ.type == OT_SPHERE) {
        for (uint32_t i = 0; i < r_occ.list_ids.size(); i++) {
            occluder_world_spheres.free(r_occ.list_ids[i]);
        }
    } else if (r_occ.type == OT_MESH) {
        for (uint32_t i = 0; i < r_occ.list_ids.size(); i++) {
            OccluderPolyData &poly = occluder_world_polys[r_occ.list_ids[i]];
            for (int h = 0; h < OccluderPolyData::MAX_HOLES; h++) {
                if (poly.hole_pool_ids[h] != NO_ID) {
                    occluder_world_holes.free(poly.hole_pool_ids[h]);
                }
            }
            poly.reset();
            occluder_world_polys.free(r_occ.list_ids[i]);
        }
    }
    r_occ.list_ids.clear();
}

// With p_free false only the world copies go and the slot stays in use, which is what
// occluder_link_resource needs when it swaps resources.
void PortalRenderer::occluder_destroy(uint32_t p_handle, bool p_free) {
    ERR_FAIL_COND(!p_handle || p_handle > occluder_pool.size());
    const uint32_t id = p_handle - 1;
    if (p_free) {
        // Rooms list occluders by pool id; an entry left behind would name whichever instance next
        // takes the slot.
        _occluder_remove_from_rooms(id);
    }
    _occluder_free_world_data(occluder_pool[id]);
    if (p_free) {
        occluder_pool[id].resource_pool_id = NO_ID;
        occluder_pool.free(id);
    }
}

void PortalRenderer::occluder_link_resource(uint32_t p_handle, uint32_t p_resource_handle,
                                            const PortalResources &p_resources) {
    ERR_FAIL_COND(!p_handle || p_handle > occluder_pool.size());
    ERR_FAIL_COND(!p_resource_handle);
    VSOccluder_Instance &occ = occluder_pool[p_handle - 1];
    if (occ.resource_pool_id != NO_ID) {
        // The old copies are freed while occ.type still names the pool they came from; the new
        // type is stored further down.
        occluder_destroy(p_handle, false);
        occ.resource_pool_id = NO_ID;
    }
    occ.resource_pool_id = p_resource_handle - 1;
    // Each update of a resource adds one to its revision, so 0 differs from that of a resource
    // updated at least once and the next ensure call builds the copies.
    occ.revision = 0;
    occ.type = p_resources.owns(occ.resource_pool_id) ? p_resources.get_resource(occ.resource_pool_id).type
                                                       : OT_UNDEFINED;
}

LocalVector<uint32_t> PortalRenderer::get_occluder_ids() const {
    LocalVector<uint32_t> ids;
    for (uint32_t i = 0; i < occluder_pool.active_size(); i++) {
        ids.push_back(occluder_pool.get_active_id(i));
    }
    return ids;
}

void PortalRenderer::occluder_resource_destroyed(uint32_t p_resource_handle) {
    // Instances let go of a destroyed resource: its pool id may soon name another one.
    for (uint32_t n = 0; n < occluder_pool.active_size(); n++) {
        VSOccluder_Instance &occ = occluder_pool[occluder_pool.get_active_id(n)];
        if (occ.resource_pool_id == p_resource_handle - 1) {
            // Has to come before the type is cleared. The instance itself stays in the active
            // list, so the loop index remains valid.
            _occluder_free_world_data(occ);
            occ.resource_pool_id = NO_ID;
            occ.type = OT_UNDEFINED;
            occ.revision = 0;
        }
    }
}

void PortalRenderer::occluder_set_transform(uint32_t p_handle, const Transform &p_xform) {
    ERR_FAIL_COND(!p_handle || p_handle > occluder_pool.size());
    VSOccluder_Instance &occ = occluder_pool[p_handle - 1];
    occ.xform = p_xform;
    // Marks the world copies stale although the resource has not changed. They are rebuilt only
    // when an ensure call asks for them, so several moves in between cost one rebuild.
    occ.revision = 0;
    occluder_update_room(p_handle - 1);
}

void PortalRenderer::occluder_set_active(uint32_t p_handle, bool p_active) {
    ERR_FAIL_COND(!p_handle || p_handle > occluder_pool.size());
    VSOccluder_Instance &occ = occluder_pool[p_handle - 1];
    if (occ.active == p_active) {
        return;
    }
    occ.active = p_active;
    occluder_update_room(p_handle - 1);
}

// Reads the old room from occ.room_id and leaves it at -1 whether or not the entry was found, so
// callers store a new room only afterwards.
void PortalRenderer::_occluder_remove_from_rooms(uint32_t p_occluder_id) {
    VSOccluder_Instance &occ = occluder_pool[p_occluder_id];
    if (loaded && occ.room_id != -1) {
        RoomEntry *room = _room(occ.room_id);
        const int64_t found = room ? room->occluders.find(p_occluder_id) : -1;
        if (found >= 0) {
            room->occluders.remove_unordered(found);
        } else {
            WARN_PRINT_ONCE("VSOccluder_Instance was not present in Room");
        }
    }
    occ.room_id = -1;
}

void PortalRenderer::occluder_update_room(uint32_t p_occluder_id) {
    VSOccluder_Instance &occ = occluder_pool[p_occluder_id];
    if (!loaded) {
        occ.room_id = -1;
        return;
    }
    if (!occ.active) {
        if (occ.room_id != -1) {
            _occluder_remove_from_rooms(p_occluder_id);
        }
        return;
    }
    const Vector3 origin = occ.xform.origin;
    // The limit is a squared distance, so moves under 0.1 units keep the room: 0.05 gives 0.0025
    // and returns, 0.2 gives 0.04 and goes on. pt_center is the place of the last lookup, not of
    // the last call, so small steps add up until they pass the limit.
    if (double((origin - occ.pt_center).length_squared()) < 0.01 && occ.room_id != -1) {
        return;
    }
    occ.pt_center = origin;
    const int room_id = rooms_bsp.find_room(*this, origin, occ.room_id);
    if (room_id == occ.room_id) {
        return;
    }
    if (occ.room_id != -1) {
        // Must come before the new id is stored, since the removal reads the old one and resets
        // it.
        _occluder_remove_from_rooms(p_occluder_id);
    }
    occ.room_id = room_id;
    if (RoomEntry *room = _room(room_id)) {
        room->occluders.push_back(p_occluder_id);
    }
}

// Rebuilds the occluder lists of the whole layout. They are emptied first and the lookups use no
// hint, because room ids kept from an earlier layout say nothing about this one.
void PortalRenderer::_occluders_place_in_rooms() {
    for (uint32_t i = 0; i < room_pool_ids.size(); i++) {
        room_pool[room_pool_ids[i]].occluders.clear();
    }
    for (uint32_t n = 0; n < occluder_pool.active_size(); n++) {
        const uint32_t i = occluder_pool.get_active_id(n);
        VSOccluder_Instance &occ = occluder_pool[i];
        occ.room_id = -1;
        if (!occ.active || occ.resource_pool_id == NO_ID) {
            continue;
        }
        occ.pt_center = occ.xform.origin;
        occ.room_id = rooms_bsp.find_room_no_hint(*this, occ.pt_center);
        if (RoomEntry *room = _room(occ.room_id)) {
            room->occluders.push_back(i);
        }
    }
}

// The linked resource when the instance's world copies must be rebuilt (its revision is taken
// over); null otherwise, with r_usable telling whether the copies held are current.
const VSOccluder_Resource *PortalRenderer::_occluder_stale_resource(const PortalResources &p_resources,
                                                                    VSOccluder_Instance &r_occluder, bool &r_usable) {
    r_usable = false;
    if (r_occluder.resource_pool_id == NO_ID || !p_resources.owns(r_occluder.resource_pool_id)) {
        return nullptr;
    }
    const VSOccluder_Resource &res = p_resources.get_resource(r_occluder.resource_pool_id);
    // With the resource at 3, an instance at 3 is usable as it stands. A new transform sets the
    // instance to 0 and an update raises the resource to 4; either one makes the numbers differ
    // and leads to a rebuild.
    if (r_occluder.revision == res.revision) {
        r_usable = true;
        return nullptr;
    }
    r_occluder.revision = res.revision;
    ERR_FAIL_COND_V(res.type != r_occluder.type, nullptr);
    return &res;
}

bool PortalRenderer::occluder_ensure_up_to_date_sphere(const PortalResources &p_resources, uint32_t p_occluder_id) {
    VSOccluder_Instance &occ = occluder_pool[p_occluder_id];
    bool usable = false;
    const VSOccluder_Resource *stale = _occluder_stale_resource(p_resources, occ, usable);
    if (!stale) {
        return usable;
    }
    const VSOccluder_Resource &res = *stale;
    // Slots are exchanged only when the number of spheres differs; otherwise the ids stay and the
    // loop below overwrites the values in place.
    if (occ.list_ids.size() != res.list_ids.size()) {
        _occluder_free_world_data(occ);
        for (uint32_t i = 0; i < res.list_ids.size(); i++) {
            uint32_t id = 0;
            occluder_world_spheres.request(id)->radius = 0;
            occ.list_ids.push_back(id);
        }
    }
    const Basis &basis = occ.xform.basis;
    // A sphere has one radius, so uneven scaling is averaged: axis lengths 1, 2 and 3 give 2, and
    // a local radius of 0.5 becomes 1.
    const real_t scale = (basis.get_axis(0).length() + basis.get_axis(1).length() + basis.get_axis(2).length()) / 3;
    Vector3 lo, hi;
    for (uint32_t i = 0; i < res.list_ids.size(); i++) {
        const OccluderSphereData &local = p_resources.get_sphere(res.list_ids[i]);
        OccluderSphereData &world = occluder_world_spheres[occ.list_ids[i]];
        world.pos = occ.xform.xform(local.pos);
        world.radius = local.radius * scale;
        const Vector3 r(world.radius, world.radius, world.radius);
        // The first sphere sets the box, as growing it from zero would pull in the world origin.
        // Spheres at x 0 with radius 1 and x 5 with radius 2 give lo.x -1 and hi.x 7, a width of
        // 8.
        if (i == 0) {
            lo = world.pos - r;
            hi = world.pos + r;
        } else {
            lo = Vector3(MIN(lo.x, world.pos.x - r.x), MIN(lo.y, world.pos.y - r.y), MIN(lo.z, world.pos.z - r.z));
            hi = Vector3(MAX(hi.x, world.pos.x + r.x), MAX(hi.y, world.pos.y + r.y), MAX(hi.z, world.pos.z + r.z));
        }
    }
    occ.aabb = AABB(lo, hi - lo);
    return true;
}

bool PortalRenderer::occluder_ensure_up_to_date_polys(const PortalResources &p_resources, uint32_t p_occluder_id) {
    VSOccluder_Instance &occ = occluder_pool[p_occluder_id];
    bool usable = false;
    const VSOccluder_Resource *stale = _occluder_stale_resource(p_resources, occ, usable);
    if (!stale) {
        return usable;
    }
    const VSOccluder_Resource &res = *stale;
    if (occ.list_ids.size() != res.list_ids.size()) {
        _occluder_free_world_data(occ);
        for (uint32_t i = 0; i < res.list_ids.size(); i++) {
            uint32_t id = 0;
            occluder_world_polys.request(id)->reset();
            occ.list_ids.push_back(id);
        }
    }
    // Normals need the inverse transpose to stay perpendicular under uneven scaling. With a scale
    // of 2 along x, the face direction (1, -1, 0) becomes (2, -1, 0) and the normal (1, 1, 0)
    // becomes (0.5, 1, 0); their dot product is still 0.
    const Basis normal_basis = occ.xform.basis.inverse().transposed();
    for (uint32_t i = 0; i < res.list_ids.size(); i++) {
        const OccluderPolyData &local = p_resources.get_poly(res.list_ids[i]);
        OccluderPolyData &world = occluder_world_polys[occ.list_ids[i]];
        world.num_verts = local.num_verts;
        world.two_way = local.two_way;
        for (int v = 0; v < local.num_verts; v++) {
            world.verts[v] = occ.xform.xform(local.verts[v]);
        }
        // A point on the plane is moved like a vertex and then gives the new distance. For normal
        // (0, 1, 0), d 2 and a shift of 3 along y, the point is (0, 5, 0) and d becomes 5.
        const Vector3 point = occ.xform.xform(local.plane.normal * local.plane.d);
        Vector3 normal = normal_basis.xform(local.plane.normal);
        normal = normal.length() > 0 ? normal.normalized() : Vector3();
        world.plane = Plane(normal, normal.dot(point));
        // Hole slots are kept while the count is the same; the loop after this block rewrites
        // their outlines either way.
        if (world.num_holes != local.num_holes) {
            for (int h = 0; h < OccluderPolyData::MAX_HOLES; h++) {
                if (world.hole_pool_ids[h] != NO_ID) {
                    occluder_world_holes.free(world.hole_pool_ids[h]);
                    world.hole_pool_ids[h] = NO_ID;
                }
            }
            world.num_holes = local.num_holes;
            for (int h = 0; h < local.num_holes; h++) {
                uint32_t id = 0;
                occluder_world_holes.request(id)->num_verts = 0;
                world.hole_pool_ids[h] = id;
            }
        }
        // Local and world holes pair up by index, but their ids belong to different pools and must
        // not be mixed.
        for (int h = 0; h < local.num_holes; h++) {
            const OccluderHoleData &local_hole = p_resources.get_hole(local.hole_pool_ids[h]);
            OccluderHoleData &world_hole = occluder_world_holes[world.hole_pool_ids[h]];
            world_hole.num_verts = local_hole.num_verts;
            for (int v = 0; v < local_hole.num_verts; v++) {
                world_hole.verts[v] = occ.xform.xform(local_hole.verts[v]);
            }
        }
    }
    return true;
}
