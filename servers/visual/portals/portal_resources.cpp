/*
 * Keeps occluder shapes in pools and hands out resources as pool id plus one. A resource is
 * created without a kind, gets one from prepare, and then accepts only the update of that kind.
 * The updates copy the caller's data into pooled elements whose ids the resource lists, a mesh
 * face owning its holes in turn, and raise the revision that PortalRenderer compares with its own.
 * Prepare and destroy both empty a resource by running the matching update with no input, so the
 * type has to stay in place until that is done.
 */
#include "servers/visual/portals/portal_resources.h"

using namespace VSPortalTypes;

uint32_t PortalResources::occluder_resource_create() {
    uint32_t id = 0;
    VSOccluder_Resource *resource = resources.request(id);
    resource->type = OT_UNDEFINED;
    resource->revision = 0;
    resource->list_ids.clear();
    return id + 1;
}

void PortalResources::occluder_resource_prepare(uint32_t p_handle, OccluderType p_type) {
    ERR_FAIL_COND(!p_handle || p_handle > resources.size());
    VSOccluder_Resource &resource = resources[p_handle - 1];
    if (resource.type != OT_UNDEFINED) {
        ERR_PRINT_ONCE("occluder_resource_prepare should be called only once.");
        // Elements of the old kind would be read as the new one: let them go first.
        if (resource.type == OT_SPHERE) {
            // The update checks the type, so this must run before the new one is stored. No input
            // means a count of 0, which frees the spheres held.
            occluder_resource_update_spheres(p_handle, Vector<Plane>());
        } else if (resource.type == OT_MESH) {
            occluder_resource_update_mesh(p_handle, MeshInput());
        }
        resource.list_ids.clear();
    }
    resource.type = p_type;
    ERR_FAIL_COND(p_type == VSOccluder_Instance::OT_UNDEFINED);
}

void PortalResources::occluder_resource_update_spheres(uint32_t p_handle, const Vector<Plane> &p_spheres) {
    ERR_FAIL_COND(!p_handle || p_handle > resources.size());
    VSOccluder_Resource &occ = resources[p_handle - 1];
    ERR_FAIL_COND(occ.type != VSOccluder_Resource::OT_SPHERE);
    if ((int)occ.list_ids.size() != p_spheres.size()) {
        for (uint32_t i = 0; i < occ.list_ids.size(); i++) {
            spheres.free(occ.list_ids[i]);
        }
        occ.list_ids.clear();
        for (int i = 0; i < p_spheres.size(); i++) {
            uint32_t id = 0;
            spheres.request(id)->radius = 0;
            occ.list_ids.push_back(id);
        }
    }
    for (int i = 0; i < p_spheres.size(); i++) {
        OccluderSphereData &sphere = spheres[occ.list_ids[i]];
        sphere.pos = p_spheres[i].normal;
        sphere.radius = p_spheres[i].d > 0 ? p_spheres[i].d : 0; // NaN too
    }
    // Raised for empty input too, so that placed instances drop their copies at the next rebuild.
    occ.revision++;
}

void PortalResources::_free_poly_holes(OccluderPolyData &r_poly) {
    // Goes through all the slots rather than num_holes, and marks each freed one NO_ID so that a
    // second call cannot give a hole back twice.
    for (int h = 0; h < OccluderPolyData::MAX_HOLES; h++) {
        if (r_poly.hole_pool_ids[h] != NO_ID) {
            holes.free(r_poly.hole_pool_ids[h]);
            r_poly.hole_pool_ids[h] = NO_ID;
        }
    }
    r_poly.num_holes = 0;
}

int PortalResources::_copy_vertices(const LocalVector<uint32_t> &p_indices, const LocalVector<Vector3> &p_vertices,
                                    Vector3 *r_verts, bool p_hole) {
    // Indices beyond MAX_POINTS are dropped unchecked. With 4 vertices, the indices 0, 1, 4 return
    // 0 because 4 is out of range; the two vertices already copied stay in r_verts, but the count
    // hides them.
    const int count = MIN((int)p_indices.size(), OccluderPolyData::MAX_POINTS);
    for (int i = 0; i < count; i++) {
        if (p_indices[i] >= p_vertices.size()) {
            if (p_hole) {
                WARN_PRINT_ONCE("occluder_update_mesh : hole index out of range");
            } else {
                WARN_PRINT_ONCE("occluder_update_mesh : poly index out of range");
            }
            return 0; // an outline with a vertex left undefined is no outline
        }
        r_verts[i] = p_vertices[p_indices[i]];
    }
    return count;
}

void PortalResources::occluder_resource_update_mesh(uint32_t p_handle, const MeshInput &p_input) {
    ERR_FAIL_COND(!p_handle || p_handle > resources.size());
    VSOccluder_Resource &occ = resources[p_handle - 1];
    ERR_FAIL_COND(occ.type != VSOccluder_Resource::OT_MESH);
    occ.revision++;
    if (occ.list_ids.size() != p_input.faces.size()) {
        for (uint32_t i = 0; i < occ.list_ids.size(); i++) {
            OccluderPolyData &poly = polys[occ.list_ids[i]];
            _free_poly_holes(poly);
            poly.reset();
            polys.free(occ.list_ids[i]);
        }
        occ.list_ids.clear();
        for (uint32_t i = 0; i < p_input.faces.size(); i++) {
            uint32_t id = 0;
            polys.request(id)->reset();
            occ.list_ids.push_back(id);
        }
    }
    for (uint32_t f = 0; f < p_input.faces.size(); f++) {
        const MeshInput::Face &face = p_input.faces[f];
        OccluderPolyData &poly = polys[occ.list_ids[f]];
        poly.two_way = face.two_way;
        int hole_count = face.holes.size();
        if (hole_count > OccluderPolyData::MAX_HOLES) {
            WARN_PRINT_ONCE("Occluder face has more than 4 holes, the rest are ignored");
            hole_count = OccluderPolyData::MAX_HOLES;
        }
        // Compared after the limit is applied: a face with 6 holes counts as 4, so a poly already
        // holding 4 keeps its slots.
        if (poly.num_holes != hole_count) {
            _free_poly_holes(poly);
            poly.num_holes = hole_count;
            for (int h = 0; h < hole_count; h++) {
                uint32_t id = 0;
                holes.request(id)->num_verts = 0;
                poly.hole_pool_ids[h] = id;
            }
        }
        poly.plane = face.plane;
        poly.num_verts = _copy_vertices(face.indices, p_input.vertices, poly.verts, false);
        for (int h = 0; h < hole_count; h++) {
            OccluderHoleData &hole = holes[poly.hole_pool_ids[h]];
            // A hole with a bad index keeps its slot with 0 vertices, so num_holes still matches
            // the slots held.
            hole.num_verts = _copy_vertices(face.holes[h].indices, p_input.vertices, hole.verts, true);
        }
    }
}

// Placed instances are not told from here; occluder_resource_destroyed does that for one
// scenario's instances.
void PortalResources::occluder_resource_destroy(uint32_t p_handle) {
    ERR_FAIL_COND(!p_handle || p_handle > resources.size());
    VSOccluder_Resource &occ = resources[p_handle - 1];
    if (occ.type == OT_SPHERE) {
        occluder_resource_update_spheres(p_handle, Vector<Plane>());
    } else if (occ.type == OT_MESH) {
        occluder_resource_update_mesh(p_handle, MeshInput());
    }
    occ.type = OT_UNDEFINED;
    occ.revision = 0;
    occ.list_ids.clear();
    resources.free(p_handle - 1);
}
