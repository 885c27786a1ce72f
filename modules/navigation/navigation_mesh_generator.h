#ifndef VEXEL_NAVIGATION_MESH_GENERATOR_H
#define VEXEL_NAVIGATION_MESH_GENERATOR_H

// NavigationMeshGenerator: bakes a NavigationMesh from the scene geometry below a root node. The
// geometry (mesh instances, multimesh instances and static-body collision shapes, chosen by the
// mesh's parse settings) is gathered into one triangle list in the root's local frame, voxelised
// and rebuilt as walkable triangles through Recast, and stored as the mesh's vertices and
// three-corner polygons. Every triangle's winding is reversed on the way in and again on the way
// out.
//
// The generator keeps no state: a bake may run on any thread, reading the scene without locks and
// writing only the mesh it was given. A build that fails reports why and leaves the mesh as it was;
// nothing partial is stored.

#include "core/object/object.h"
#include "core/templates/vector.h"
#include "scene/resources/navigation_mesh.h"

class Mesh;
class Node;
struct Transform;

class NavigationMeshGenerator : public Object {
    VXCLASS(NavigationMeshGenerator, Object);

    static NavigationMeshGenerator *singleton; // the published instance; null outside the module's lifetime

public:
    // The source triangle soup: x, y, z per vertex and three vertex numbers per triangle.
    struct SourceGeometry {
        Vector<float> vertices;
        Vector<int> indices;
        int vertex_count() const { return vertices.size() / 3; }
    };

    // The Recast settings a bake derives from a mesh's parameters; width and height are 64-bit so
    // that a grid too large for Recast's int cell count is seen, not wrapped.
    struct BuildSettings {
        float cs = 0, ch = 0;
        float walkable_slope_angle = 0;
        int walkable_height = 0, walkable_climb = 0, walkable_radius = 0;
        int max_edge_len = 0;
        float max_simplification_error = 0;
        int min_region_area = 0, merge_region_area = 0;
        int max_verts_per_poly = 0;
        float detail_sample_dist = 0, detail_sample_max_error = 0;
        float bmin[3] = {0, 0, 0}, bmax[3] = {0, 0, 0};
        int64_t width = 0, height = 0;
    };

    // Above this many cells the bake warns that it will likely fail or give a slow mesh; above
    // INT_MAX it refuses, as Recast counts cells in an int.
    static constexpr int64_t SUSPICIOUS_CELL_COUNT = 30000000;

private:
    static void _add_vertex(const Vector3 &p_vertex, SourceGeometry &r_geometry);
    // Whether every vertex lies within half an int's cells of the grid's corner on each axis.
    static bool _vertices_fit_grid(const SourceGeometry &p_geometry, const BuildSettings &p_settings);

protected:
    static void _bind_methods();

public:
    static NavigationMeshGenerator *get_singleton() { return singleton; }

    // The parse steps, public for the tests: each appends, with indices offset by the vertex count
    // that stood before it. A surface whose index count is not a positive multiple of 3, or that
    // names a vertex it does not have, is skipped with an error.
    static void _add_mesh(const Ref<Mesh> &p_mesh, const Transform &p_xform, SourceGeometry &r_geometry);
    static void _add_primitive_surface(const Array &p_arrays, const Transform &p_xform, SourceGeometry &r_geometry);
    static void _add_triangle_list(const PoolVector<Vector3> &p_corners, const Transform &p_xform,
                                   SourceGeometry &r_geometry);
    static void _parse_geometry(const Transform &p_navmesh_xform, Node *p_node, SourceGeometry &r_geometry,
                                int p_generate_from, uint32_t p_collision_mask, bool p_recurse_children);
    // Builds p_geometry into p_nav_mesh with its settings (the build step of bake).
    static void _build_recast_navigation_mesh(Ref<NavigationMesh> p_nav_mesh, const SourceGeometry &p_geometry);
    // Fills r_settings from the mesh and the geometry's bounds (or the mesh's fixed baking box).
    static void _compute_settings(const Ref<NavigationMesh> &p_nav_mesh, const SourceGeometry &p_geometry,
                                  BuildSettings &r_settings);
    // Turns a Recast detail mesh into the mesh's vertices and polygons (second and third corners
    // exchanged). p_meshes holds four numbers per sub-mesh, p_tris four bytes per triangle.
    static void _store_detail_mesh(const float *p_verts, int p_nverts, const unsigned int *p_meshes, int p_nmeshes,
                                   const unsigned char *p_tris, int p_ntris, Ref<NavigationMesh> p_nav_mesh);

    // Gathers the geometry below p_root_node (a Spatial) and stores the built polygons in the mesh.
    // Does not clear first: the vertices are replaced, the polygons appended.
    void bake(Ref<NavigationMesh> p_nav_mesh, Node *p_root_node);
    // Removes the polygons and replaces the vertices by an empty list.
    void clear(Ref<NavigationMesh> p_nav_mesh);

    NavigationMeshGenerator();
    ~NavigationMeshGenerator() override;
};

#endif // VEXEL_NAVIGATION_MESH_GENERATOR_H
