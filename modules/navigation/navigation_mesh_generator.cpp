/*
 * Bakes scene geometry into a NavigationMesh with the Recast library. bake picks the nodes to
 * read, and _parse_geometry walks them, turning meshes and collision shapes into triangles in one
 * shared SourceGeometry, expressed in the space of the baking root. _build_recast_navigation_mesh
 * then derives the settings, refuses input that Recast could not count in its integers, and runs
 * the Recast stages in their fixed order. _store_detail_mesh copies the resulting triangles into
 * the resource. Triangle winding is reversed on the way into Recast and reversed again on the way
 * out.
 */
#include "modules/navigation/navigation_mesh_generator.h"

#include <recastnavigation/Recast.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <memory>

#include "core/math/convex_hull.h"
#include "core/math/truncate.h"
#include "core/object/class_db.h"
#include "modules/csg/csg_shape.h"
#include "modules/gridmap/grid_map.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/physics_body.h"
#include "scene/main/scene_tree.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/capsule_shape.h"
#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/cylinder_shape.h"
#include "scene/resources/mesh.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/primitive_meshes.h"
#include "scene/resources/sphere_shape.h"
#include "servers/physics_server.h"

// Sections: gathering the source geometry; the Recast build; the bound entry points.

NavigationMeshGenerator *NavigationMeshGenerator::singleton = nullptr;

namespace {

// Segment counts of the primitive shapes, as the collision shapes are turned into triangles.
constexpr int SHAPE_RADIAL_SEGMENTS = 64;
// Ring counts, like the radial count, trade accuracy for triangles: they shape only the source
// geometry of a bake, and finer values mean more triangles to rasterize.
constexpr int CAPSULE_RINGS = 8;
constexpr int CYLINDER_RINGS = 4;
constexpr int SPHERE_RINGS = 32;

// Recast polygons index their corners in unsigned shorts and size some buffers as
// vertices × corners × 2 in an int: a corner count above this would overflow them.
constexpr int MAX_VERTS_PER_POLY = 255;

// The fan of each face of the convex hull of p_points, three corners per triangle.
PoolVector<Vector3> convex_hull_fans(const Vector<Vector3> &p_points) {
    PoolVector<Vector3> corners;
    Geometry::MeshData hull;
    // A hull that cannot be computed yields an empty list, so the shape adds no triangles and the
    // bake goes on.
    if (ConvexHullComputer::convex_hull(p_points, hull) != OK) {
        return corners;
    }
    for (int f = 0; f < hull.faces.size(); f++) {
        const Vector<int> &face = hull.faces[f].indices;
        // A face of n corners gives n - 2 triangles that share its first corner: corners 0, 1, 2,
        // 3 become (0, 1, 2) and (0, 2, 3). This relies on hull faces being convex.
        for (int j = 2; j < face.size(); j++) {
            (void)corners.push_back(hull.vertices[face[0]]);
            (void)corners.push_back(hull.vertices[face[j - 1]]);
            (void)corners.push_back(hull.vertices[face[j]]);
        }
    }
    return corners;
}

// Copies the points one by one because the hull computation takes a Vector while the shapes hand
// out a PoolVector.
Vector<Vector3> to_vector(const PoolVector<Vector3> &p_points) {
    Vector<Vector3> out;
    (void)out.resize(p_points.size());
    PoolVector<Vector3>::Read r = p_points.read();
    for (int i = 0; i < p_points.size(); i++) {
        out.write[i] = r[i];
    }
    return out;
}

// Whether every entry of p_indices names one of p_vertex_count vertices.
bool indices_in_range(const PoolVector<int> &p_indices, int p_vertex_count) {
    // An empty index list passes, so a caller that needs at least one triangle has to test the
    // count itself.
    PoolVector<int>::Read r = p_indices.read();
    for (int i = 0; i < p_indices.size(); i++) {
        if (r[i] < 0 || r[i] >= p_vertex_count) {
            return false;
        }
    }
    return true;
}

// Recast objects must go back through the rcFree function that matches their type, not through
// delete. As unique_ptr deleters these structs also release the objects on every early return of
// the ERR_FAIL macros during the build.
struct HeightfieldDeleter {
    void operator()(rcHeightfield *p) const { rcFreeHeightField(p); }
};
struct CompactHeightfieldDeleter {
    void operator()(rcCompactHeightfield *p) const { rcFreeCompactHeightfield(p); }
};
struct ContourSetDeleter {
    void operator()(rcContourSet *p) const { rcFreeContourSet(p); }
};
struct PolyMeshDeleter {
    void operator()(rcPolyMesh *p) const { rcFreePolyMesh(p); }
};
struct PolyMeshDetailDeleter {
    void operator()(rcPolyMeshDetail *p) const { rcFreePolyMeshDetail(p); }
};

} // namespace

// -- Gathering the source geometry ---------------------------------------------------------------------

void NavigationMeshGenerator::_add_vertex(const Vector3 &p_vertex, SourceGeometry &r_geometry) {
    (void)r_geometry.vertices.push_back(p_vertex.x);
    (void)r_geometry.vertices.push_back(p_vertex.y);
    (void)r_geometry.vertices.push_back(p_vertex.z);
}

// Appends the triangle surfaces of a mesh, moved by p_xform. Recast takes a triangle's normal from
// its corner order and accepts only normals that point up steeply enough, so the last two corners
// are swapped. For example (0,0,0), (1,0,0), (0,0,1) has the normal (0,-1,0), and with the swap it
// becomes (0,1,0). A surface that fails a check is skipped and the remaining ones are still read.
void NavigationMeshGenerator::_add_mesh(const Ref<Mesh> &p_mesh, const Transform &p_xform, SourceGeometry &r_geometry) {
    const int surface_count = p_mesh->get_surface_count();
    for (int s = 0; s < surface_count; s++) {
        if (p_mesh->surface_get_primitive_type(s) != Mesh::PRIMITIVE_TRIANGLES) {
            continue;
        }
        int index_count = 0;
        // An indexed surface counts its triangle corners in the index array; without one, each
        // vertex is a corner. Either count must be a positive multiple of three.
        if (p_mesh->surface_get_format(s) & Mesh::ARRAY_FORMAT_INDEX) {
            index_count = p_mesh->surface_get_array_index_len(s);
        } else {
            index_count = p_mesh->surface_get_array_len(s);
        }
        ERR_CONTINUE((index_count == 0 || (index_count % 3) != 0));

        const Array arrays = p_mesh->surface_get_arrays(s);
        // The array must have every slot before the vertex and index slots are read from it.
        if (arrays.size() != Mesh::ARRAY_MAX) {
            continue;
        }
        const PoolVector<Vector3> mesh_vertices = arrays[Mesh::ARRAY_VERTEX];
        const int vertex_count = mesh_vertices.size();
        PoolVector<Vector3>::Read vr = mesh_vertices.read();
        // Indices in a surface start at zero, but all surfaces share one vertex list, so each
        // index is shifted by the number of vertices already gathered. With 8 vertices in the
        // list, index 3 of this surface becomes 11.
        int base = r_geometry.vertex_count();

        if (p_mesh->surface_get_format(s) & Mesh::ARRAY_FORMAT_INDEX) {
            const PoolVector<int> mesh_indices = arrays[Mesh::ARRAY_INDEX];
            // A face naming a vertex the surface does not have would send Recast outside the list.
            ERR_CONTINUE(mesh_indices.size() != index_count || !indices_in_range(mesh_indices, vertex_count));
            // Vertices are added only after the indices passed their check, so a refused surface
            // leaves nothing behind. Each is stored once and shared by the triangles that name it.
            for (int i = 0; i < vertex_count; i++) {
                _add_vertex(p_xform.xform(vr[i]), r_geometry);
            }
            PoolVector<int>::Read ir = mesh_indices.read();
            for (int f = 0; f < index_count / 3; f++) {
                (void)r_geometry.indices.push_back(base + ir[f * 3 + 0]);
                (void)r_geometry.indices.push_back(base + ir[f * 3 + 2]);
                (void)r_geometry.indices.push_back(base + ir[f * 3 + 1]);
            }
            continue;
        }
        // Without indices, each run of three vertices is a triangle of its own. Here the swap is
        // made in the order the vertices are written, so the indices simply ascend and base moves
        // on by three.
        for (int f = 0; f < vertex_count / 3; f++) {
            _add_vertex(p_xform.xform(vr[f * 3 + 0]), r_geometry);
            _add_vertex(p_xform.xform(vr[f * 3 + 2]), r_geometry);
            _add_vertex(p_xform.xform(vr[f * 3 + 1]), r_geometry);
            (void)r_geometry.indices.push_back(base);
            (void)r_geometry.indices.push_back(base + 1);
            (void)r_geometry.indices.push_back(base + 2);
            base += 3;
        }
    }
}

// Appends one generated shape surface, which is expected to be indexed. It follows the indexed
// path of _add_mesh, with the same shift by base and the same swap of the last two corners.
void NavigationMeshGenerator::_add_primitive_surface(const Array &p_arrays, const Transform &p_xform,
                                                     SourceGeometry &r_geometry) {
    // The index slot has to exist before it can be read; a shorter array adds nothing.
    if (p_arrays.size() <= Mesh::ARRAY_INDEX) {
        return;
    }
    const PoolVector<Vector3> mesh_vertices = p_arrays[Mesh::ARRAY_VERTEX];
    const PoolVector<int> mesh_indices = p_arrays[Mesh::ARRAY_INDEX];
    const int vertex_count = mesh_vertices.size();
    // This check runs before the first vertex is added, so a bad surface leaves the gathered
    // geometry as it was.
    ERR_FAIL_COND(!indices_in_range(mesh_indices, vertex_count));
    const int base = r_geometry.vertex_count();
    PoolVector<Vector3>::Read vr = mesh_vertices.read();
    for (int i = 0; i < vertex_count; i++) {
        _add_vertex(p_xform.xform(vr[i]), r_geometry);
    }
    PoolVector<int>::Read ir = mesh_indices.read();
    // The integer division ignores one or two leftover indices that make no full triangle.
    for (int f = 0; f < mesh_indices.size() / 3; f++) {
        (void)r_geometry.indices.push_back(base + ir[f * 3 + 0]);
        (void)r_geometry.indices.push_back(base + ir[f * 3 + 2]);
        (void)r_geometry.indices.push_back(base + ir[f * 3 + 1]);
    }
}

// Appends corners that already come in threes, as concave shapes and convex_hull_fans supply them.
// Every triangle gets three vertices of its own, nothing is shared, and the winding is reversed in
// the indices: a triangle at base 6 is written as 6, 8, 7.
void NavigationMeshGenerator::_add_triangle_list(const PoolVector<Vector3> &p_corners, const Transform &p_xform,
                                                 SourceGeometry &r_geometry) {
    int base = r_geometry.vertex_count();
    PoolVector<Vector3>::Read r = p_corners.read();
    for (int f = 0; f < p_corners.size() / 3; f++) {
        _add_vertex(p_xform.xform(r[f * 3 + 0]), r_geometry);
        _add_vertex(p_xform.xform(r[f * 3 + 1]), r_geometry);
        _add_vertex(p_xform.xform(r[f * 3 + 2]), r_geometry);
        (void)r_geometry.indices.push_back(base);
        (void)r_geometry.indices.push_back(base + 2);
        (void)r_geometry.indices.push_back(base + 1);
        base += 3;
    }
}

// Appends what one node contributes and then, if asked, visits its children depth first. The type
// tests are independent of each other, and a node that matches none of them still has its children
// visited. p_navmesh_xform maps world space to the space of the baking root and is multiplied in
// front of every node transform.
void NavigationMeshGenerator::_parse_geometry(const Transform &p_navmesh_xform, Node *p_node,
                                              SourceGeometry &r_geometry, int p_generate_from,
                                              uint32_t p_collision_mask, bool p_recurse_children) {
    // Each flag is switched off only by the mode that asks for the other kind alone, so the
    // remaining mode reads both visuals and colliders.
    const bool read_visuals = p_generate_from != NavigationMesh::PARSED_GEOMETRY_STATIC_COLLIDERS;
    const bool read_colliders = p_generate_from != NavigationMesh::PARSED_GEOMETRY_MESH_INSTANCES;

    if (MeshInstance *mesh_instance = Object::cast_to<MeshInstance>(p_node)) {
        const Ref<Mesh> mesh = mesh_instance->get_mesh();
        if (read_visuals && mesh.is_valid()) {
            _add_mesh(mesh, p_navmesh_xform * mesh_instance->get_global_transform(), r_geometry);
        }
    }

    if (MultiMeshInstance *multimesh_instance = Object::cast_to<MultiMeshInstance>(p_node)) {
        const Ref<MultiMesh> multimesh = multimesh_instance->get_multimesh();
        if (read_visuals && multimesh.is_valid() && multimesh->get_mesh().is_valid()) {
            const Ref<Mesh> mesh = multimesh->get_mesh();
            const int visible = multimesh->get_visible_instance_count();
            // A visible count of -1 stands for no limit, so all instances are read; otherwise only
            // the first visible ones take part.
            const int count = visible == -1 ? multimesh->get_instance_count() : visible;
            const Transform xform = p_navmesh_xform * multimesh_instance->get_global_transform();
            for (int i = 0; i < count; i++) {
                // An instance transform is relative to its node, so it is applied first, then the
                // node's global transform, then the step into root space.
                _add_mesh(mesh, xform * multimesh->get_instance_transform(i), r_geometry);
            }
        }
    }

    // A root CSG shape's built mesh; a child shape has none of its own (its root carries it).
    if (CSGShape *csg_shape = Object::cast_to<CSGShape>(p_node)) {
        const Array meshes = read_visuals ? csg_shape->get_meshes() : Array();
        // The mesh is the second entry of the array, so an empty array, as when visuals are not
        // read, ends here.
        if (meshes.size() > 1) {
            const Ref<Mesh> mesh = Ref<Mesh>(meshes[1]);
            if (mesh.is_valid()) {
                _add_mesh(mesh, p_navmesh_xform * csg_shape->get_global_transform(), r_geometry);
            }
        }
    }

    StaticBody *static_body = Object::cast_to<StaticBody>(p_node);
    // One shared bit is enough: a body on layer bits 0100 with the mask 0110 leaves 0100 and is
    // read, while 1000 leaves 0 and is skipped.
    if (static_body && read_colliders && (static_body->get_collision_layer() & p_collision_mask) != 0) {
        List<uint32_t> owners;
        static_body->get_shape_owners(&owners);
        for (List<uint32_t>::Element *E = owners.front(); E; E = E->next()) {
            const uint32_t owner = E->get();
            const int shape_count = static_body->shape_owner_get_shape_count(owner);
            for (int j = 0; j < shape_count; j++) {
                const Ref<Shape> shape = static_body->shape_owner_get_shape(owner, j);
                if (shape.is_null()) {
                    continue;
                }
                // Read from right to left: shape owner to body, body to world, world to baking
                // root. Swapping factors would misplace the shape as soon as one of them rotates
                // or scales.
                const Transform xform = p_navmesh_xform * static_body->get_global_transform() *
                                        static_body->shape_owner_get_transform(owner);
                // The array gets all its slots up front, and a fresh one is made for each shape so
                // that no data carries over from the shape before.
                Array arrays;
                (void)arrays.resize(Mesh::ARRAY_MAX);
                if (BoxShape *box = Object::cast_to<BoxShape>(shape.ptr())) {
                    // Extents reach from the centre to a side, so they are doubled to get the full
                    // size: (1, 2, 3) makes a box of 2 by 4 by 6.
                    CubeMesh::generate_mesh_array(arrays, box->get_extents() * 2.0f);
                    _add_primitive_surface(arrays, xform, r_geometry);
                } else if (CapsuleShape *capsule = Object::cast_to<CapsuleShape>(shape.ptr())) {
                    CapsuleMesh::generate_mesh_array(arrays, capsule->get_radius(), capsule->get_height() * 0.5f,
                                                     SHAPE_RADIAL_SEGMENTS, CAPSULE_RINGS);
                    _add_primitive_surface(arrays, xform, r_geometry);
                } else if (CylinderShape *cylinder = Object::cast_to<CylinderShape>(shape.ptr())) {
                    CylinderMesh::generate_mesh_array(arrays, cylinder->get_radius(), cylinder->get_radius(),
                                                      cylinder->get_height(), SHAPE_RADIAL_SEGMENTS, CYLINDER_RINGS);
                    _add_primitive_surface(arrays, xform, r_geometry);
                } else if (SphereShape *sphere = Object::cast_to<SphereShape>(shape.ptr())) {
                    const float radius = sphere->get_radius();
                    // The sphere mesh takes a radius and a full height, and for a round sphere the
                    // height is twice the radius.
                    SphereMesh::generate_mesh_array(arrays, radius, radius * 2.0f, SHAPE_RADIAL_SEGMENTS, SPHERE_RINGS);
                    _add_primitive_surface(arrays, xform, r_geometry);
                } else if (ConcavePolygonShape *concave = Object::cast_to<ConcavePolygonShape>(shape.ptr())) {
                    _add_triangle_list(concave->get_faces(), xform, r_geometry);
                } else if (ConvexPolygonShape *convex = Object::cast_to<ConvexPolygonShape>(shape.ptr())) {
                    // A convex shape offers only its points, so its triangles have to come from a
                    // computed hull.
                    _add_triangle_list(convex_hull_fans(to_vector(convex->get_points())), xform, r_geometry);
                }
            }
        }
    }

    // A grid map's cell meshes, and the shapes of its octants' bodies as the physics server holds them.
    if (GridMap *grid_map = Object::cast_to<GridMap>(p_node)) {
        if (read_visuals) {
            const Array meshes = grid_map->get_meshes();
            const Transform xform = p_navmesh_xform * grid_map->get_global_transform();
            // The list alternates a transform with the mesh it places. Testing i + 1 keeps a last
            // entry without a partner from being read as a pair.
            for (int i = 0; i + 1 < meshes.size(); i += 2) {
                const Ref<Mesh> mesh = Ref<Mesh>(meshes[i + 1]);
                if (mesh.is_valid()) {
                    _add_mesh(mesh, xform * Transform(meshes[i]), r_geometry);
                }
            }
        }
        if (read_colliders && (grid_map->get_collision_layer() & p_collision_mask) != 0) {
            PhysicsServer *ps = PhysicsServer::get_singleton();
            const Vector<GridMap::OctantInfo> octants = grid_map->get_octants();
            for (int o = 0; o < octants.size(); o++) {
                // The octant bodies are known here only by RID, so their transforms and shapes are
                // asked from the physics server rather than from scene nodes.
                const RID body = octants[o].static_body;
                const Transform body_xform = ps->body_get_state(body, PhysicsServer::BODY_STATE_TRANSFORM);
                const int shape_count = ps->body_get_shape_count(body);
                for (int j = 0; j < shape_count; j++) {
                    const RID shape = ps->body_get_shape(body, j);
                    const Transform xform = p_navmesh_xform * body_xform * ps->body_get_shape_transform(body, j);
                    // What the variant holds depends on the shape type: a plain radius for a
                    // sphere, half extents for a box, a dictionary for capsules and cylinders, and
                    // points or triangle corners for the polygon shapes. Each case must convert it
                    // accordingly.
                    const Variant data = ps->shape_get_data(shape);
                    Array arrays;
                    (void)arrays.resize(Mesh::ARRAY_MAX);
                    switch (ps->shape_get_type(shape)) {
                    case PhysicsServer::SHAPE_SPHERE: {
                        const float radius = data;
                        SphereMesh::generate_mesh_array(arrays, radius, radius * 2.0f, SHAPE_RADIAL_SEGMENTS,
                                                        SPHERE_RINGS);
                        _add_primitive_surface(arrays, xform, r_geometry);
                    } break;
                    case PhysicsServer::SHAPE_BOX: {
                        CubeMesh::generate_mesh_array(arrays, Vector3(data) * 2.0f);
                        _add_primitive_surface(arrays, xform, r_geometry);
                    } break;
                    case PhysicsServer::SHAPE_CAPSULE: {
                        const Dictionary dict = data;
                        // A missing dictionary entry counts as 0.
                        CapsuleMesh::generate_mesh_array(arrays, dict.get("radius", 0),
                                                         float(dict.get("height", 0)) * 0.5f, SHAPE_RADIAL_SEGMENTS,
                                                         CAPSULE_RINGS);
                        _add_primitive_surface(arrays, xform, r_geometry);
                    } break;
                    case PhysicsServer::SHAPE_CYLINDER: {
                        const Dictionary dict = data;
                        const float radius = dict.get("radius", 0);
                        CylinderMesh::generate_mesh_array(arrays, radius, radius, dict.get("height", 0),
                                                          SHAPE_RADIAL_SEGMENTS, CYLINDER_RINGS);
                        _add_primitive_surface(arrays, xform, r_geometry);
                    } break;
                    case PhysicsServer::SHAPE_CONVEX_POLYGON: {
                        _add_triangle_list(convex_hull_fans(to_vector(PoolVector<Vector3>(data))), xform, r_geometry);
                    } break;
                    case PhysicsServer::SHAPE_CONCAVE_POLYGON: {
                        _add_triangle_list(data, xform, r_geometry);
                    } break;
                    // A type without a case here is reported and left out, and the bake goes on
                    // with the other shapes.
                    default: {
                        WARN_PRINT("Unsupported collision shape type.");
                    } break;
                    }
                }
            }
        }
    }

    if (!p_recurse_children) {
        return;
    }
    // The count is read again after each child: the walk follows the tree as it stands.
    for (int c = 0; c < p_node->get_child_count(); c++) {
        // The child gets the same root transform, not an accumulated one, because each node is
        // placed by its own global transform.
        _parse_geometry(p_navmesh_xform, p_node->get_child(c), r_geometry, p_generate_from, p_collision_mask,
                        p_recurse_children);
    }
}

// -- The Recast build ----------------------------------------------------------------------------------

void NavigationMeshGenerator::_compute_settings(const Ref<NavigationMesh> &p_nav_mesh, const SourceGeometry &p_geometry,
                                                BuildSettings &r_settings) {
    // Turns the resource's settings from world units into the cell units Recast works in. Rounding
    // leans to the cautious side: agent height and radius round up, climb rounds down. With a cell
    // height of 0.2 and a cell size of 0.25, a height of 1.5 gives 8 cells, a climb of 0.5 gives
    // 2, and a radius of 0.6 gives 3.
    BuildSettings &s = r_settings;
    s.cs = p_nav_mesh->get_cell_size();
    s.ch = p_nav_mesh->get_cell_height();
    s.walkable_slope_angle = p_nav_mesh->get_agent_max_slope();
    s.walkable_height = truncate_to<int>(std::ceil(double(p_nav_mesh->get_agent_height() / s.ch)));
    s.walkable_climb = truncate_to<int>(std::floor(double(p_nav_mesh->get_agent_max_climb() / s.ch)));
    s.walkable_radius = truncate_to<int>(std::ceil(double(p_nav_mesh->get_agent_radius() / s.cs)));
    // Edge length is cut down to whole cells: 12 units at a cell size of 0.25 make 48.
    s.max_edge_len = truncate_to<int>(std::trunc(double(p_nav_mesh->get_edge_max_length() / s.cs)));
    s.max_simplification_error = p_nav_mesh->get_edge_max_error();
    const float min_size = p_nav_mesh->get_region_min_size();
    const float merge_size = p_nav_mesh->get_region_merge_size();
    // The resource gives region sizes as a side length in cells, while Recast compares areas,
    // hence the square: a size of 8 means 64 cells.
    s.min_region_area = truncate_to<int>(std::trunc(double(min_size * min_size)));
    s.merge_region_area = truncate_to<int>(std::trunc(double(merge_size * merge_size)));
    s.max_verts_per_poly = truncate_to<int>(std::trunc(double(p_nav_mesh->get_verts_per_poly())));
    const float sample_distance = s.cs * p_nav_mesh->get_detail_sample_distance();
    // The spacing never drops below 0.1, as a spacing of 0 would make Recast skip the extra height
    // samples. With a cell size of 0.25, a setting of 6 gives 1.5, and a setting of 0 gives 0.1.
    s.detail_sample_dist = sample_distance > 0.1f ? sample_distance : 0.1f;
    s.detail_sample_max_error = s.ch * p_nav_mesh->get_detail_sample_max_error();

    const AABB box = p_nav_mesh->get_filter_baking_aabb();
    // The filter box replaces the bounds of the geometry only when it has a positive size on all
    // three axes; a box that is flat on one axis is ignored. Its position is taken in the space of
    // the baking root, like the vertices.
    if (box.size.x > 0 && box.size.y > 0 && box.size.z > 0) {
        const Vector3 from = box.position + p_nav_mesh->get_filter_baking_aabb_offset();
        const Vector3 to = from + box.size;
        for (int axis = 0; axis < 3; axis++) {
            s.bmin[axis] = from[axis];
            s.bmax[axis] = to[axis];
        }
    } else if (p_geometry.vertex_count() > 0) {
        rcCalcBounds(p_geometry.vertices.ptr(), p_geometry.vertex_count(), s.bmin, s.bmax);
    }
    // The cell counts Recast would compute, in doubles, so that a huge extent is seen, not wrapped.
    const double w = std::floor((double(s.bmax[0]) - double(s.bmin[0])) / double(s.cs) + 0.5);
    // The second grid dimension runs along z, so height here is a horizontal count and has nothing
    // to do with the cell height.
    const double h = std::floor((double(s.bmax[2]) - double(s.bmin[2])) / double(s.cs) + 0.5);
    // A count that is not finite or reaches 1e18 becomes INT64_MAX, because converting a double
    // beyond the range of int64_t is undefined. The build then sees an oversized grid and stops.
    s.width = std::isfinite(w) && w < 1e18 ? int64_t(w) : INT64_MAX;
    s.height = std::isfinite(h) && h < 1e18 ? int64_t(h) : INT64_MAX;
}

// Tells whether every coordinate stays within about 1.07 billion cells of the lower corner of the
// bounds. It matters most with a filter box, since vertices may then lie far outside the bounds;
// at a cell size of 0.25 the limit is roughly 268 million units.
bool NavigationMeshGenerator::_vertices_fit_grid(const SourceGeometry &p_geometry, const BuildSettings &p_settings) {
    // Recast turns every coordinate into a cell number relative to the bounds' corner in an int;
    // past half an int's range the conversion is undefined, whatever the bounds clip away later.
    const double cell[3] = {p_settings.cs, p_settings.ch, p_settings.cs};
    const double limit = double(INT_MAX / 2);
    for (int i = 0; i < p_geometry.vertices.size(); i++) {
        // The list is flat, x, y, z for each vertex, so the remainder gives the axis: entry 7 is
        // the y of vertex 2 and is measured in cell heights.
        const int axis = i % 3;
        const double from = double(p_settings.bmin[axis]);
        const double cells_below = (from - double(p_geometry.vertices[i])) / cell[axis];
        const double cells_above = (double(p_geometry.vertices[i]) - from) / cell[axis];
        // The test is written as a negated "both below" so that a NaN, for instance from 0 divided
        // by a cell size of 0, is refused as well.
        if (!(cells_below < limit && cells_above < limit)) {
            return false;
        }
    }
    return true;
}

void NavigationMeshGenerator::_store_detail_mesh(const float *p_verts, int p_nverts, const unsigned int *p_meshes,
                                                 int p_nmeshes, const unsigned char *p_tris, int p_ntris,
                                                 Ref<NavigationMesh> p_nav_mesh) {
    // Copies Recast's detail mesh into the resource as triangles. The vertex list is set as a
    // whole, while polygons are added one by one to those the resource already holds, so a caller
    // who wants a fresh result calls clear before bake.
    PoolVector<Vector3> nav_vertices;
    for (int i = 0; i < p_nverts; i++) {
        (void)nav_vertices.push_back(Vector3(p_verts[i * 3 + 0], p_verts[i * 3 + 1], p_verts[i * 3 + 2]));
    }
    p_nav_mesh->set_vertices(nav_vertices);
    for (int i = 0; i < p_nmeshes; i++) {
        // Each submesh record is four numbers: first vertex, vertex count, first triangle and
        // triangle count. The vertex count is not needed here.
        const unsigned int *sub = &p_meshes[i * 4];
        const unsigned int bverts = sub[0];
        const unsigned int btris = sub[2];
        const unsigned int ntris = sub[3];
        // The sum is made in 64 bits because two large unsigned ints could wrap round to a small
        // number and pass.
        if (uint64_t(btris) + ntris > uint64_t(p_ntris)) {
            continue; // Recast never writes this; the guard keeps a bad record from reading past the list
        }
        // A triangle takes four bytes, three corner numbers and a flag byte that is not read.
        // Corners count from the submesh's first vertex, and the last two are swapped to undo the
        // reversal made while gathering: with bverts 20, corners 0, 1, 2 become 20, 22, 21.
        const unsigned char *tris = &p_tris[btris * 4];
        for (unsigned int j = 0; j < ntris; j++) {
            PoolVector<int> polygon;
            (void)polygon.push_back(int(bverts + tris[j * 4 + 0]));
            (void)polygon.push_back(int(bverts + tris[j * 4 + 2]));
            (void)polygon.push_back(int(bverts + tris[j * 4 + 1]));
            p_nav_mesh->add_polygon(polygon);
        }
    }
}

void NavigationMeshGenerator::_build_recast_navigation_mesh(Ref<NavigationMesh> p_nav_mesh,
                                                            const SourceGeometry &p_geometry) {
    // These pointers borrow the storage of p_geometry, which must stay unchanged until the last
    // stage that reads them. The resource is only read until _store_detail_mesh at the very end,
    // so a failure in any stage leaves its old contents in place.
    const float *verts = p_geometry.vertices.ptr();
    const int nverts = p_geometry.vertex_count();
    const int *tris = p_geometry.indices.ptr();
    const int ntris = p_geometry.indices.size() / 3;

    // A non-finite coordinate has no cell: Recast would convert it to an undefined integer.
    for (int i = 0; i < nverts * 3; i++) {
        ERR_FAIL_COND_MSG(!std::isfinite(verts[i]), "Source geometry holds a vertex that is not finite.");
    }

    BuildSettings settings;
    _compute_settings(p_nav_mesh, p_geometry, settings);
    // Two counts of at most INT32_MAX multiply to less than 2^62, so the product fits. A larger
    // count skips the multiplication and yields INT64_MAX, which trips both checks below.
    const int64_t cell_count =
        settings.width > INT32_MAX || settings.height > INT32_MAX ? INT64_MAX : settings.width * settings.height;
    // This is only a warning, and the bake goes on; the hard limit follows. A grid of 40000 by
    // 60000 has 2.4 billion cells, more than an int holds, and is refused there.
    if (cell_count > SUSPICIOUS_CELL_COUNT) {
        WARN_PRINT("NavigationMesh baking process will likely fail.\nSource geometry is suspiciously big for the "
                   "current Cell Size and Cell Height in the NavMesh Resource bake settings.\nIf baking does not "
                   "fail, the resulting NavigationMesh will create serious pathfinding performance issues.\nIt is "
                   "advised to increase Cell Size and/or Cell Height in the NavMesh Resource bake settings or "
                   "reduce the size / scale of the source geometry.");
    }
    // Recast counts the cells of its grid in an int.
    ERR_FAIL_COND_MSG(cell_count > INT_MAX,
                      "Source geometry needs more voxel cells than a bake can hold: increase the Cell Size.");
    // A grid without a column would have Recast write its spans past an empty array.
    ERR_FAIL_COND_MSG(settings.width < 1 || settings.height < 1,
                      "Source geometry spans less than one voxel cell across: there is nothing to walk on.");
    ERR_FAIL_COND_MSG(!_vertices_fit_grid(p_geometry, settings),
                      "Source geometry reaches too far from the baking bounds for the Cell Size and Cell Height.");
    ERR_FAIL_COND_MSG(settings.max_verts_per_poly > MAX_VERTS_PER_POLY,
                      "Polygon Verts Per Poly is larger than a bake can hold (at most 255).");

    rcConfig cfg;
    // Fields that are not assigned below, such as the tile and border sizes, stay 0: the whole
    // area is baked as one piece without a border, which matches the 0 passed to the region
    // builders.
    memset(&cfg, 0, sizeof(cfg));
    cfg.cs = settings.cs;
    cfg.ch = settings.ch;
    cfg.walkableSlopeAngle = settings.walkable_slope_angle;
    cfg.walkableHeight = settings.walkable_height;
    cfg.walkableClimb = settings.walkable_climb;
    cfg.walkableRadius = settings.walkable_radius;
    cfg.maxEdgeLen = settings.max_edge_len;
    cfg.maxSimplificationError = settings.max_simplification_error;
    cfg.minRegionArea = settings.min_region_area;
    cfg.mergeRegionArea = settings.merge_region_area;
    cfg.maxVertsPerPoly = settings.max_verts_per_poly;
    cfg.detailSampleDist = settings.detail_sample_dist;
    cfg.detailSampleMaxError = settings.detail_sample_max_error;
    for (int axis = 0; axis < 3; axis++) {
        cfg.bmin[axis] = settings.bmin[axis];
        cfg.bmax[axis] = settings.bmax[axis];
    }
    // Recast works out its own grid size from the same bounds, in ints; the counts checked above
    // are what keeps these conversions in range.
    rcCalcGridSize(cfg.bmin, cfg.bmax, cfg.cs, &cfg.width, &cfg.height);

    // A plain context discards Recast's log messages, so a failed stage shows only in its return
    // value. That is why each result is tested.
    rcContext ctx;

    std::unique_ptr<rcHeightfield, HeightfieldDeleter> hf(rcAllocHeightfield());
    ERR_FAIL_COND(!hf);
    ERR_FAIL_COND(!rcCreateHeightfield(&ctx, *hf, cfg.width, cfg.height, cfg.bmin, cfg.bmax, cfg.cs, cfg.ch));

    Vector<unsigned char> tri_areas;
    (void)tri_areas.resize(ntris);
    // With no triangles, or if the buffer could not be allocated, there is nothing to mark and the
    // build ends here.
    ERR_FAIL_COND(tri_areas.size() == 0);
    // Zero marks a triangle as not walkable. The next call writes only the triangles that are flat
    // enough, so the rest depend on this initial value.
    memset(tri_areas.ptrw(), 0, ntris * sizeof(unsigned char));
    rcMarkWalkableTriangles(&ctx, cfg.walkableSlopeAngle, verts, nverts, tris, ntris, tri_areas.ptrw());

    // The climb value is also the merge threshold: where spans overlap and their tops lie within
    // that many cells, the merged span keeps the walkable mark.
    ERR_FAIL_COND(!rcRasterizeTriangles(&ctx, verts, nverts, tris, tri_areas.ptr(), ntris, *hf, cfg.walkableClimb));

    // This filter runs first because it turns spans walkable, such as a kerb no higher than the
    // climb above walkable ground. Run after the ledge filter, it could bring back spans which
    // that filter had removed.
    if (p_nav_mesh->get_filter_low_hanging_obstacles()) {
        rcFilterLowHangingWalkableObstacles(&ctx, cfg.walkableClimb, *hf);
    }
    // Takes the walkable mark from spans beside a drop deeper than the climb, so that the mesh
    // does not reach out over edges.
    if (p_nav_mesh->get_filter_ledge_spans()) {
        rcFilterLedgeSpans(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf);
    }
    // Takes the mark from spans with too little room above them: 8 cells at a cell height of 0.2
    // ask for 1.6 free units.
    if (p_nav_mesh->get_filter_walkable_low_height_spans()) {
        rcFilterWalkableLowHeightSpans(&ctx, cfg.walkableHeight, *hf);
    }

    std::unique_ptr<rcCompactHeightfield, CompactHeightfieldDeleter> chf(rcAllocCompactHeightfield());
    ERR_FAIL_COND(!chf);
    // The compact form describes the open space above the solid spans and links neighbouring cells
    // the agent can step between. All later stages work from it.
    ERR_FAIL_COND(!rcBuildCompactHeightfield(&ctx, cfg.walkableHeight, cfg.walkableClimb, *hf, *chf));
    hf.reset(); // the voxels are not needed past this point

    // Shrinks the walkable area by the agent radius, so that paths can treat the agent as a point.
    // It must come before the regions are built, or they would reach right up to walls and ledges.
    ERR_FAIL_COND(!rcErodeWalkableArea(&ctx, cfg.walkableRadius, *chf));

    const NavigationMesh::SamplePartitionType partition = p_nav_mesh->get_sample_partition_type();
    // Only watershed partitioning needs the distance field, and it must be built before the
    // regions. The monotone and layer methods work without it, and the layer method takes no merge
    // size.
    if (partition == NavigationMesh::SAMPLE_PARTITION_WATERSHED) {
        ERR_FAIL_COND(!rcBuildDistanceField(&ctx, *chf));
        ERR_FAIL_COND(!rcBuildRegions(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea));
    } else if (partition == NavigationMesh::SAMPLE_PARTITION_MONOTONE) {
        ERR_FAIL_COND(!rcBuildRegionsMonotone(&ctx, *chf, 0, cfg.minRegionArea, cfg.mergeRegionArea));
    } else {
        ERR_FAIL_COND(!rcBuildLayerRegions(&ctx, *chf, 0, cfg.minRegionArea));
    }

    std::unique_ptr<rcContourSet, ContourSetDeleter> cset(rcAllocContourSet());
    ERR_FAIL_COND(!cset);
    // Traces the region outlines and simplifies them within the allowed error; edges along the
    // border that exceed the maximum length are split.
    ERR_FAIL_COND(!rcBuildContours(&ctx, *chf, cfg.maxSimplificationError, cfg.maxEdgeLen, *cset));

    std::unique_ptr<rcPolyMesh, PolyMeshDeleter> poly_mesh(rcAllocPolyMesh());
    ERR_FAIL_COND(!poly_mesh);
    ERR_FAIL_COND(!rcBuildPolyMesh(&ctx, *cset, cfg.maxVertsPerPoly, *poly_mesh));

    std::unique_ptr<rcPolyMeshDetail, PolyMeshDetailDeleter> detail_mesh(rcAllocPolyMeshDetail());
    ERR_FAIL_COND(!detail_mesh);
    // Adds height detail to the flat polygons by sampling the compact heightfield, so chf has to
    // live until this call is done.
    ERR_FAIL_COND(
        !rcBuildPolyMeshDetail(&ctx, *poly_mesh, *chf, cfg.detailSampleDist, cfg.detailSampleMaxError, *detail_mesh));
    // Both are past their last use, so their memory is released before the result is copied.
    chf.reset();
    cset.reset();

    // The arrays still belong to detail_mesh, so they are copied before it goes out of scope.
    _store_detail_mesh(detail_mesh->verts, detail_mesh->nverts, detail_mesh->meshes, detail_mesh->nmeshes,
                       detail_mesh->tris, detail_mesh->ntris, p_nav_mesh);
}

// -- The bound entry points ----------------------------------------------------------------------------

void NavigationMeshGenerator::bake(Ref<NavigationMesh> p_nav_mesh, Node *p_root_node) {
    ERR_FAIL_COND_MSG(!p_nav_mesh.is_valid(), "Invalid Navigation Mesh");
    // The root gives the frame of the result; without one there is nothing to place it in.
    ERR_FAIL_COND(p_root_node == nullptr);
    Spatial *root = Object::cast_to<Spatial>(p_root_node);
    ERR_FAIL_COND_MSG(root == nullptr, "The baking root must be a Spatial.");

    List<Node *> parse_nodes;
    const NavigationMesh::SourceGeometryMode mode = p_nav_mesh->get_source_geometry_mode();
    // The root itself is the starting node in this mode, so its own geometry is baked along with
    // that of its children.
    if (mode == NavigationMesh::SOURCE_GEOMETRY_NAVMESH_CHILDREN) {
        parse_nodes.push_back(p_root_node);
    } else {
        // Groups are kept by the scene tree, so a root outside a tree cannot be baked in the group
        // modes.
        SceneTree *tree = p_root_node->get_tree();
        ERR_FAIL_COND(tree == nullptr);
        tree->get_nodes_in_group(p_nav_mesh->get_source_group_name(), &parse_nodes);
    }

    // The inverse takes world positions into the root's space, so the result moves with the root.
    // With the root at (10,0,0), a vertex at world (12,0,0) is baked at (2,0,0).
    const Transform navmesh_xform = root->get_global_transform().affine_inverse();
    SourceGeometry geometry;
    // Only the explicit group mode reads the group's nodes alone; the other modes go down into
    // their children.
    const bool recurse = mode != NavigationMesh::SOURCE_GEOMETRY_GROUPS_EXPLICIT;
    for (List<Node *>::Element *E = parse_nodes.front(); E; E = E->next()) {
        _parse_geometry(navmesh_xform, E->get(), geometry, p_nav_mesh->get_parsed_geometry_type(),
                        p_nav_mesh->get_collision_mask(), recurse);
    }

    // When nothing was gathered, the resource keeps what it held and no error is raised.
    if (geometry.vertices.size() > 0 && geometry.indices.size() > 0) {
        _build_recast_navigation_mesh(p_nav_mesh, geometry);
    }
}

void NavigationMeshGenerator::clear(Ref<NavigationMesh> p_nav_mesh) {
    if (!p_nav_mesh.is_valid()) {
        return;
    }
    // Polygons go before vertices, so that at no point does a polygon name a vertex that is gone.
    if (p_nav_mesh->get_polygon_count() > 0) {
        p_nav_mesh->clear_polygons();
    }
    p_nav_mesh->set_vertices(PoolVector<Vector3>());
}

void NavigationMeshGenerator::_bind_methods() {
    ClassDB::bind_method("bake", &NavigationMeshGenerator::bake);
    ClassDB::bind_method("clear", &NavigationMeshGenerator::clear);
}

// The first instance becomes the singleton; a later one leaves it in place.
NavigationMeshGenerator::NavigationMeshGenerator() {
    if (singleton == nullptr) {
        singleton = this;
    }
}

NavigationMeshGenerator::~NavigationMeshGenerator() {
    // Only the registered instance resets the pointer, so destroying another one does not
    // unregister it.
    if (singleton == this) {
        singleton = nullptr;
    }
}
