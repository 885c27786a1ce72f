#ifndef VEXEL_PORTAL_RESOURCES_H
#define VEXEL_PORTAL_RESOURCES_H

// PortalResources: the one store of occluder shapes in local space, shared by every scenario of
// the visual server scene. Updates check the resource's type, keep element ids when the count is
// unchanged and raise the revision, which tells placed instances to rebuild their world copies.

#include "core/templates/vector.h"
#include "servers/visual/portals/pooled_list.h"
#include "servers/visual/portals/portal_occluder_types.h"

class PortalResources {
public:
    struct MeshInput {
        struct Hole {
            LocalVector<uint32_t> indices;
        };
        struct Face {
            Plane plane;
            bool two_way = false;
            LocalVector<uint32_t> indices;
            LocalVector<Hole> holes;
        };
        LocalVector<Face> faces;
        LocalVector<Vector3> vertices;
    };

private:
    PooledList<VSPortalTypes::VSOccluder_Resource> resources;
    PooledList<VSPortalTypes::OccluderSphereData> spheres;
    PooledList<VSPortalTypes::OccluderPolyData> polys;
    PooledList<VSPortalTypes::OccluderHoleData> holes;

    void _free_poly_holes(VSPortalTypes::OccluderPolyData &r_poly);
    // Copies the indexed vertices; a face naming a vertex it lacks keeps none of them.
    static int _copy_vertices(const LocalVector<uint32_t> &p_indices, const LocalVector<Vector3> &p_vertices,
                              Vector3 *r_verts, bool p_hole);

public:
    uint32_t occluder_resource_create();
    // A second prepare frees the elements of the first type before the new one is stored.
    void occluder_resource_prepare(uint32_t p_handle, VSPortalTypes::OccluderType p_type);
    // Each sphere: centre in the normal, radius in d (0 when not above 0).
    void occluder_resource_update_spheres(uint32_t p_handle, const Vector<Plane> &p_spheres);
    void occluder_resource_update_mesh(uint32_t p_handle, const MeshInput &p_input);
    void occluder_resource_destroy(uint32_t p_handle);

    bool owns(uint32_t p_pool_id) const { return p_pool_id < resources.size(); }
    const VSPortalTypes::VSOccluder_Resource &get_resource(uint32_t p_pool_id) const { return resources[p_pool_id]; }
    const VSPortalTypes::VSOccluder_Resource *get_resource_by_handle(uint32_t p_handle) const {
        return p_handle && p_handle <= resources.size() ? &resources[p_handle - 1] : nullptr;
    }
    const VSPortalTypes::OccluderSphereData &get_sphere(uint32_t p_id) const { return spheres[p_id]; }
    const VSPortalTypes::OccluderPolyData &get_poly(uint32_t p_id) const { return polys[p_id]; }
    const VSPortalTypes::OccluderHoleData &get_hole(uint32_t p_id) const { return holes[p_id]; }
    uint32_t sphere_count() const { return spheres.used_size_count(); }
    uint32_t poly_count() const { return polys.used_size_count(); }
    uint32_t hole_count() const { return holes.used_size_count(); }
};

#endif // VEXEL_PORTAL_RESOURCES_H
