/*
 * Keeps the state of one view between its preparation and the queries on it. Call set_camera, then
 * prepare_occluders, then the const queries; a new camera position needs a new preparation,
 * because the stored planes pass through the old one. Entries from 0 up to num_spheres or
 * num_polys are valid, and what lies beyond them is left over from earlier use.
 */
#ifndef VEXEL_PORTAL_OCCLUSION_CULLER_H
#define VEXEL_PORTAL_OCCLUSION_CULLER_H

// OcclusionCuller: for one view, picks the most useful occluders among candidate instances
// (spheres by apparent size, polygons by their clipped screen area), precomputes the planes that
// bound each polygon's shadow, drops occluders hidden by others, then answers whether a box or a
// sphere is completely hidden. Fixed slots: a preparation allocates nothing but the clipper's
// reused point lists.

#include <cfloat>

#include "core/math/camera_matrix.h"
#include "core/math/geometry.h"
#include "servers/visual/portals/portal_occluder_types.h"

class PortalRenderer;
class PortalResources;

class OcclusionCuller {
public:
    static constexpr int MAX_SPHERES = 64;
    static constexpr int MAX_POLYS = 64;

private:
    // Planes through the camera and the edges of one outline. Just the first num_planes entries
    // are valid; a point is inside when its distance to none of them is positive.
    struct PlaneSet {
        int32_t num_planes = 0;
        Plane planes[VSPortalTypes::OccluderPolyData::MAX_POINTS];
    };
    // Working copy of a chosen polygon, so it can be turned towards the camera without touching
    // the renderer's data. poly_source_id leads back to the original for its holes.
    struct ActivePoly {
        int32_t num_verts = 0;
        Vector3 verts[VSPortalTypes::OccluderPolyData::MAX_POINTS];
        Plane plane;
        uint32_t flags = 0;
        uint32_t poly_source_id = 0;
        real_t goodness = 0;
    };
    // Belongs to the ActivePoly with the same index, so both must be moved together. hole_polys
    // and hole_edge_planes share an index in the same way.
    struct PreparedPoly {
        int32_t num_holes = 0;
        PlaneSet edge_planes;
        PlaneSet hole_edge_planes[VSPortalTypes::OccluderPolyData::MAX_HOLES];
        VSPortalTypes::OccluderHoleData hole_polys[VSPortalTypes::OccluderPolyData::MAX_HOLES];
    };
    enum PolyFlags : uint32_t {
        FLAG_FACES_CAMERA = 1,
        // Used while hidden polygons are being removed: this polygon has already been compared, as
        // occluder, with the others.
        FLAG_DONE = 4,
        FLAG_HAS_HOLES = 8,
    };

    VSPortalTypes::OccluderSphereData spheres[MAX_SPHERES];
    real_t sphere_distances[MAX_SPHERES];
    real_t sphere_closest_distance = FLT_MAX;
    int num_spheres = 0;
    int max_spheres = 8;
    ActivePoly polys[MAX_POLYS];
    PreparedPoly precalced_polys[MAX_POLYS];
    int num_polys = 0;
    int max_polys = 8;
    Vector3 pt_camera;
    CameraMatrix matrix_camera;
    PortalRenderer *renderer = nullptr;
    // Scratch lists for the clipper; the Plane entries are homogeneous points, not planes.
    LocalVector<Plane> clip_points_in;
    LocalVector<Plane> clip_points_out;
    LocalVector<Vector3> clip_points_divided;
    bool occluders_present = false;

    static void _edge_planes(const Vector3 &p_camera, const Vector3 *p_verts, int p_count, PlaneSet &r_set);
    bool _clip_to_plane(real_t p_a, real_t p_b, real_t p_c);
    bool _polygon_screen_area(const VSPortalTypes::OccluderPolyData &p_poly, real_t &r_area);
    bool _is_poly_hidden_by(const Vector3 *p_verts, int p_count, int p_occluder) const;
    void _remove_hidden_polygons();

public:
    // Held to the slots: 0..64.
    void set_max_active_spheres(int p_max) { max_spheres = CLAMP(p_max, 0, MAX_SPHERES); }
    // A new limit takes effect at the next preparation; the current set stays as it is.
    void set_max_active_polygons(int p_max) { max_polys = CLAMP(p_max, 0, MAX_POLYS); }
    int get_max_active_spheres() const { return max_spheres; }
    int get_max_active_polygons() const { return max_polys; }

    void set_camera(const CameraMatrix &p_matrix) { matrix_camera = p_matrix; }
    void prepare_occluders(PortalRenderer *p_renderer, const PortalResources &p_resources,
                           const LocalVector<uint32_t> &p_occluder_ids, const Vector3 &p_camera,
                           const LocalVector<Plane> &p_planes, const Plane *p_near_plane);
    bool is_aabb_occluded(const AABB &p_aabb) const;
    bool is_sphere_occluded(const Vector3 &p_center, real_t p_radius, int p_ignore_sphere = -1,
                            bool p_test_polys = true) const;
    bool is_aabb_hidden_by_polygons(const AABB &p_aabb) const;
    bool are_occluders_present() const { return occluders_present; }
    int get_num_active_spheres() const { return num_spheres; }
    int get_num_active_polys() const { return num_polys; }
    Geometry::MeshData build_debug_mesh() const;
};

#endif // VEXEL_PORTAL_OCCLUSION_CULLER_H
