// The baker of the navigation module, tested here rather than beside its source: gathering the
// geometry needs the scene classes and the visual and physics servers of the scene test binary.
#include "modules/navigation/navigation_mesh_generator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "modules/csg/csg_shape.h"
#include "modules/gridmap/grid_map.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/3d/physics_body.h"
#include "scene/resources/box_shape.h"
#include "scene/resources/capsule_shape.h"
#include "scene/resources/multimesh.h"
#include "scene/resources/primitive_meshes.h"
#include "scene/resources/ray_shape.h"
#include "tests/scene/3d/navigation_test_utils.h"
#include "tests/scene/resources/raw_mesh_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// The buffers the baker fills: vertices is a flat list with three floats per vertex, and indices
// holds three vertex numbers per triangle. vertex_count() counts whole vertices, so 30 floats are
// 10 vertices.
typedef NavigationMeshGenerator::SourceGeometry Geometry;

PoolVector<Vector3> points(std::initializer_list<Vector3> p_points) {
    PoolVector<Vector3> out;
    for (const Vector3 &p : p_points) {
        (void)out.push_back(p);
    }
    return out;
}

PoolVector<int> ints(std::initializer_list<int> p_values) {
    PoolVector<int> out;
    for (int v : p_values) {
        (void)out.push_back(v);
    }
    return out;
}

// Reads three floats starting at p_index * 3, so vertex 11 is floats 33 to 35. There is no range
// check, which is why tests assert vertex_count() before they call it.
Vector3 vertex(const Geometry &p_geometry, int p_index) {
    return Vector3(p_geometry.vertices[p_index * 3], p_geometry.vertices[p_index * 3 + 1],
                   p_geometry.vertices[p_index * 3 + 2]);
}

// Copies the indices into a std::vector, so that one comparison covers both length and content and
// a failure prints the whole list.
std::vector<int> indices_of(const Geometry &p_geometry) {
    std::vector<int> out;
    for (int i = 0; i < p_geometry.indices.size(); i++) {
        out.push_back(p_geometry.indices[i]);
    }
    return out;
}

// P0 to P2 are one triangle on the floor, and P3 to P5 are the same triangle moved 2 along x. A
// vertex found in the output therefore tells which of the two it came from.
const Vector3 P0(0, 0, 0), P1(1, 0, 0), P2(0, 0, 1), P3(2, 0, 0), P4(3, 0, 0), P5(2, 0, 1);

TEST(NavigationMeshGeneratorSurfaces, IndexedSurfaceIsOffsetByTheVerticesBeforeItAndSwapsCorners) {
    Geometry geometry;
    for (int i = 0; i < 30; i++) {
        (void)geometry.vertices.push_back(0.0f); // ten earlier vertices
    }
    Ref<RawMesh> mesh(memnew(RawMesh));
    mesh->add(points({P0, P1, P2}), ints({0, 1, 2}));
    NavigationMeshGenerator::_add_mesh(mesh, Transform(Basis(), Vector3(0, 5, 0)), geometry);
    // The surface's own indices 0, 1, 2 move up by the ten vertices already there to 10, 11, 12,
    // and then the last two corners change places. Without the offset the triangle would name
    // vertices of earlier geometry.
    EXPECT_EQ(indices_of(geometry), (std::vector<int>{10, 12, 11}));
    ASSERT_EQ(geometry.vertex_count(), 13);
    EXPECT_EQ(vertex(geometry, 11), Vector3(1, 5, 0)); // placed by the transform, in order
}

TEST(NavigationMeshGeneratorSurfaces, SurfaceWithoutIndicesSwapsTheVerticesThemselves) {
    Geometry geometry;
    Ref<RawMesh> mesh(memnew(RawMesh));
    // The empty index list together with false makes this a surface whose vertices are taken three
    // at a time.
    mesh->add(points({P0, P1, P2, P3, P4, P5}), PoolVector<int>(), false);
    NavigationMeshGenerator::_add_mesh(mesh, Transform(), geometry);
    // The indices simply run upwards here. The winding is turned by storing the second and third
    // vertex of each triangle in the other order, so swapping the indices as well would undo it.
    EXPECT_EQ(indices_of(geometry), (std::vector<int>{0, 1, 2, 3, 4, 5}));
    const Vector3 expected[] = {P0, P2, P1, P3, P5, P4};
    ASSERT_EQ(geometry.vertex_count(), 6);
    for (int i = 0; i < 6; i++) {
        EXPECT_EQ(vertex(geometry, i), expected[i]) << i;
    }
}

// A face naming a vertex outside its surface would send Recast outside the vertex list: the
// surface is skipped with an error and the next one still counts.
TEST(NavigationMeshGeneratorSurfaces, BadSurfacesAreSkippedWithAnErrorAndTheRestIsKept) {
    struct Case {
        const char *name;
        std::vector<int> indices;
        const char *error;
    };
    // The text is the failed condition as the error macro prints it, so renaming a variable in
    // that condition of the baker changes the string and this test must follow.
    const char *bad_index =
        "Condition \"mesh_indices.size() != index_count || !indices_in_range(mesh_indices, vertex_count)\" is "
        "true. Continuing.";
    // Each surface has three vertices, so valid indices are 0 to 2. The first case goes one past
    // the end, the second goes below zero, and the third has 4 indices, which leaves one over
    // after a whole triangle.
    const Case cases[] = {
        {"index past the vertices", {0, 1, 3}, bad_index},
        {"negative index", {0, -1, 2}, bad_index},
        {"count not a multiple of 3",
         {0, 1, 2, 0},
         "Condition \"(index_count == 0 || (index_count % 3) != 0)\" is true. Continuing."},
    };
    for (const Case &c : cases) {
        Ref<RawMesh> mesh(memnew(RawMesh));
        PoolVector<int> bad;
        for (int v : c.indices) {
            (void)bad.push_back(v);
        }
        mesh->add(points({P0, P1, P2}), bad);
        // The good surface comes second, so it is reached only if the loop goes on after the bad
        // one.
        mesh->add(points({P3, P4, P5}), ints({0, 1, 2}));
        Geometry geometry;
        ReportCounter reports;
        NavigationMeshGenerator::_add_mesh(mesh, Transform(), geometry);
        ASSERT_EQ(reports.count(), 1) << c.name;
        EXPECT_EQ(reports.last().error, c.error) << c.name;
        // Indices that start at 0 show that the skipped surface left none of its vertices behind;
        // had it added its three, this triangle would read 3, 5, 4.
        EXPECT_EQ(indices_of(geometry), (std::vector<int>{0, 2, 1})) << c.name;
        ASSERT_EQ(geometry.vertex_count(), 3) << c.name;
        EXPECT_EQ(vertex(geometry, 0), P3) << c.name;
    }
}

TEST(NavigationMeshGeneratorSurfaces, PrimitiveSurfaceWithABadIndexAddsNothing) {
    // A surface array has a fixed slot for each kind of data, so it is sized to ARRAY_MAX before
    // the slots are filled by number.
    Array arrays;
    (void)arrays.resize(Mesh::ARRAY_MAX);
    arrays[Mesh::ARRAY_VERTEX] = points({P0, P1, P2});
    arrays[Mesh::ARRAY_INDEX] = ints({0, 1, 7});
    Geometry geometry;
    ReportCounter reports;
    NavigationMeshGenerator::_add_primitive_surface(arrays, Transform(), geometry);
    // Index 7 is past the three vertices. The check has to come before anything is appended, or
    // the vertices would stay behind with no triangle.
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(geometry.vertex_count(), 0);
    EXPECT_EQ(geometry.indices.size(), 0);

    // The same arrays with indices in range are accepted, so the bad index alone was the reason
    // for the refusal.
    arrays[Mesh::ARRAY_INDEX] = ints({0, 1, 2});
    NavigationMeshGenerator::_add_primitive_surface(arrays, Transform(), geometry);
    EXPECT_EQ(indices_of(geometry), (std::vector<int>{0, 2, 1}));
}

TEST(NavigationMeshGeneratorSurfaces, TriangleListKeepsCornerOrderAndSwapsIndices) {
    Geometry geometry;
    (void)geometry.vertices.resize(6); // two earlier vertices
    NavigationMeshGenerator::_add_triangle_list(points({P0, P1, P2, P3}), Transform(), geometry);
    EXPECT_EQ(indices_of(geometry), (std::vector<int>{2, 4, 3})); // the fourth corner makes no triangle
    // Two earlier vertices plus the three of the one whole triangle. The left-over fourth point is
    // not stored either.
    ASSERT_EQ(geometry.vertex_count(), 5);
    EXPECT_EQ(vertex(geometry, 3), P1);
}

// -- Settings ------------------------------------------------------------------------------------------

TEST(NavigationMeshGeneratorSettings, RecastSettingsRoundAsTheBakeAsks) {
    Ref<NavigationMesh> mesh;
    mesh.instance();
    mesh->set_cell_size(0.3f);
    mesh->set_cell_height(0.2f);
    mesh->set_agent_radius(0.6f);
    mesh->set_agent_max_climb(0.9f);
    mesh->set_agent_height(2.0f);
    mesh->set_detail_sample_distance(0.2f);
    mesh->set_region_min_size(2.5f);
    mesh->set_region_merge_size(3.0f);
    mesh->set_edge_max_length(1.0f);
    // Settings that come from the mesh do not depend on geometry, so an empty one is enough to
    // test the rounding.
    Geometry none;
    NavigationMeshGenerator::BuildSettings s;
    NavigationMeshGenerator::_compute_settings(mesh, none, s);
    // 0.6 / 0.3 is exactly 2 cells. The radius is rounded up and the climb down, so neither
    // rounding lets the agent closer to a wall or up a higher step than was asked for.
    EXPECT_EQ(s.walkable_radius, 2);
    EXPECT_EQ(s.walkable_climb, 4);              // 4.5 lowered
    EXPECT_EQ(s.walkable_height, 10);            // 2.0 / 0.2
    // The sample distance is given in cells: 0.2 * 0.3 = 0.06, which is below the floor of 0.1 for
    // this value.
    EXPECT_FLOAT_EQ(s.detail_sample_dist, 0.1f); // 0.06 raised to the minimum
    EXPECT_EQ(s.min_region_area, 6);             // 6.25 truncated
    // Region sizes are given as the side of a square and handed on as an area in cells: 3 * 3 = 9,
    // as 2.5 * 2.5 = 6.25 above.
    EXPECT_EQ(s.merge_region_area, 9);
    EXPECT_EQ(s.max_edge_len, 3); // 3.33 truncated
    EXPECT_EQ(s.max_verts_per_poly, 6);

    // 0.61 / 0.3 is about 2.03, so a radius slightly over two cells already takes a third. The
    // sample distance becomes 6 * 0.3 = 1.8, which is above the minimum and kept.
    mesh->set_agent_radius(0.61f);
    mesh->set_detail_sample_distance(6.0f);
    NavigationMeshGenerator::_compute_settings(mesh, none, s);
    EXPECT_EQ(s.walkable_radius, 3); // raised
    EXPECT_FLOAT_EQ(s.detail_sample_dist, 1.8f);
}

TEST(NavigationMeshGeneratorSettings, BakingBoxWithVolumeReplacesTheVertexBounds) {
    Ref<NavigationMesh> mesh;
    mesh.instance();
    mesh->set_cell_size(1.0f);
    Geometry geometry;
    // The extremes are spread over the three points: the lowest y is 0 in the last one and the
    // highest is 2 in the second, so bounds taken from a single vertex would fail.
    NavigationMeshGenerator::_add_triangle_list(points({Vector3(-2, 1, -3), Vector3(4, 2, 0), Vector3(0, 0, 5)}),
                                                Transform(), geometry);
    NavigationMeshGenerator::BuildSettings s;

    // The box is 10 by 10 but has no height. It counts as unset, and the bounds come from the
    // vertices.
    mesh->set_filter_baking_aabb(AABB(Vector3(-5, 0, -5), Vector3(10, 0, 10))); // no volume
    NavigationMeshGenerator::_compute_settings(mesh, geometry, s);
    EXPECT_EQ(Vector3(s.bmin[0], s.bmin[1], s.bmin[2]), Vector3(-2, 0, -3));
    EXPECT_EQ(Vector3(s.bmax[0], s.bmax[1], s.bmax[2]), Vector3(4, 2, 5));
    // Width is the number of cells along x, 4 - (-2) = 6, and height is the number along z, 5 -
    // (-3) = 8. Height is not the vertical size.
    EXPECT_EQ(s.width, 6);
    EXPECT_EQ(s.height, 8);

    mesh->set_filter_baking_aabb(AABB(Vector3(-5, 0, -5), Vector3(10, 5, 10)));
    // The offset moves the box without resizing it: x runs from -5 + 1 = -4 to 5 + 1 = 6. The
    // vertices no longer matter, although they are the same as before.
    mesh->set_filter_baking_aabb_offset(Vector3(1, 0, 0));
    NavigationMeshGenerator::_compute_settings(mesh, geometry, s);
    EXPECT_EQ(Vector3(s.bmin[0], s.bmin[1], s.bmin[2]), Vector3(-4, 0, -5));
    EXPECT_EQ(Vector3(s.bmax[0], s.bmax[1], s.bmax[2]), Vector3(6, 5, 5));
}

TEST(NavigationMeshGeneratorSettings, DetailSubMeshesBecomeSwappedTrianglesAfterTheirBase) {
    Ref<NavigationMesh> mesh;
    mesh.instance();
    std::vector<float> verts(13 * 3, 0.0f);
    // Marks the last vertex, so the check at the end shows that the float triples were unpacked in
    // order.
    verts[12 * 3] = 7.0f;
    // One sub-mesh in Recast's layout: first vertex 10, three vertices, first triangle 0, one
    // triangle.
    const unsigned int meshes[] = {10, 3, 0, 1};
    // Recast stores four bytes per detail triangle: three corners counted from the sub-mesh's
    // first vertex, then a flag byte that is not a corner.
    const unsigned char tris[] = {0, 1, 2, 0};
    NavigationMeshGenerator::_store_detail_mesh(verts.data(), 13, meshes, 1, tris, 1, mesh);
    ASSERT_EQ(mesh->get_polygon_count(), 1);
    const PoolVector<int> polygon = mesh->get_polygon(0);
    ASSERT_EQ(polygon.size(), 3);
    // The corners 0, 1, 2 are added to the base 10, and the last two are swapped, giving 10, 12,
    // 11. Without the base they would point at vertices of another sub-mesh.
    EXPECT_EQ(polygon[0], 10);
    EXPECT_EQ(polygon[1], 12);
    EXPECT_EQ(polygon[2], 11);
    ASSERT_EQ(mesh->get_vertices().size(), 13);
    EXPECT_EQ(mesh->get_vertices()[12], Vector3(7, 0, 0));
}

// -- Scene parsing and the whole bake ------------------------------------------------------------------

class NavigationBakeTest : public NavigationTreeTest {
protected:
    // The node that the tests hang their geometry under and bake from. It is inside the tree
    // because the parse works with global transforms.
    Spatial *bake_root = nullptr;

    void SetUp() override {
        NavigationTreeTest::SetUp();
        bake_root = memnew(Spatial);
        root()->add_child(bake_root);
    }

    // Adds a flat plane mesh as a child of p_parent. p_at is relative to that parent, and the
    // instance is returned for tests that go on to change it.
    MeshInstance *add_plane(Node *p_parent, const Vector2 &p_size, const Vector3 &p_at = Vector3()) {
        Ref<PlaneMesh> plane;
        plane.instance();
        plane->set_size(p_size);
        MeshInstance *instance = memnew(MeshInstance);
        instance->set_mesh(plane);
        instance->set_translation(p_at);
        p_parent->add_child(instance);
        return instance;
    }

    // Adds a static body with one box shape. p_extents are half sizes, so (1, 2, 3) is a box of 2
    // x 4 x 6. p_layer is a bit mask and not a layer number: 2 means bit 1.
    StaticBody *add_box_body(Node *p_parent, const Vector3 &p_extents, uint32_t p_layer = 1) {
        StaticBody *body = memnew(StaticBody);
        body->set_collision_layer(p_layer);
        Ref<BoxShape> box;
        box.instance();
        box->set_extents(p_extents);
        // A shape is added through a shape owner, which lets the body hold it without a
        // CollisionShape child node.
        const uint32_t owner = body->create_shape_owner(body);
        body->shape_owner_add_shape(owner, box);
        p_parent->add_child(body);
        return body;
    }

    // Gathers geometry from p_node into a fresh list, so calls do not add up. The identity
    // transform leaves the vertices in world coordinates, and the default mask lets every
    // collision layer through.
    Geometry parse(Node *p_node, int p_type, uint32_t p_mask = 0xFFFFFFFF, bool p_recurse = true) {
        Geometry geometry;
        NavigationMeshGenerator::_parse_geometry(Transform(), p_node, geometry, p_type, p_mask, p_recurse);
        return geometry;
    }
};

TEST_F(NavigationBakeTest, BoxAndCapsuleShapesContributeTheirPrimitiveMeshes) {
    add_box_body(bake_root, Vector3(1, 2, 3));
    Geometry geometry = parse(bake_root, NavigationMesh::PARSED_GEOMETRY_STATIC_COLLIDERS);
    Array cube;
    (void)cube.resize(Mesh::ARRAY_MAX);
    // The shape's extents are halves and the mesh generator takes full sizes, so (1, 2, 3) is
    // doubled.
    CubeMesh::generate_mesh_array(cube, Vector3(2, 4, 6));
    const PoolVector<Vector3> cube_vertices = cube[Mesh::ARRAY_VERTEX];
    ASSERT_EQ(geometry.vertex_count(), cube_vertices.size());
    for (int i = 0; i < cube_vertices.size(); i++) {
        EXPECT_EQ(vertex(geometry, i), cube_vertices[i]) << i;
    }

    StaticBody *capsule_body = memnew(StaticBody);
    Ref<CapsuleShape> capsule;
    capsule.instance();
    capsule->set_radius(1);
    capsule->set_height(4);
    capsule_body->shape_owner_add_shape(capsule_body->create_shape_owner(capsule_body), capsule);
    bake_root->add_child(capsule_body);
    Array expected;
    (void)expected.resize(Mesh::ARRAY_MAX);
    CapsuleMesh::generate_mesh_array(expected, 1, 2, 64, 8); // the mid height is half the height
    const PoolVector<Vector3> capsule_vertices = expected[Mesh::ARRAY_VERTEX];
    // Parsing starts at the capsule's own body, so the box added earlier under bake_root does not
    // mix in.
    geometry = parse(capsule_body, NavigationMesh::PARSED_GEOMETRY_BOTH);
    ASSERT_EQ(geometry.vertex_count(), capsule_vertices.size());
    EXPECT_EQ(vertex(geometry, capsule_vertices.size() - 1), capsule_vertices[capsule_vertices.size() - 1]);
}

TEST_F(NavigationBakeTest, GeometryTypeAndCollisionMaskChooseWhatCounts) {
    add_plane(bake_root, Vector2(2, 2));          // 4 vertices
    add_box_body(bake_root, Vector3(1, 1, 1), 2); // layer bit 1 only
    Array cube;
    (void)cube.resize(Mesh::ARRAY_MAX);
    CubeMesh::generate_mesh_array(cube, Vector3(2, 2, 2));
    // Both counts are taken from the mesh code at run time, so the table below does not depend on
    // how finely a box or plane is divided.
    const int box_vertices = PoolVector<Vector3>(cube[Mesh::ARRAY_VERTEX]).size();
    const int plane_vertices = parse(bake_root, NavigationMesh::PARSED_GEOMETRY_MESH_INSTANCES).vertex_count();
    ASSERT_GT(plane_vertices, 0);
    struct Case {
        int type;
        uint32_t mask;
        int vertices;
    };
    // The mask is tested against colliders alone: with mask 0 the plane still counts. The box on
    // layer 2 counts when mask and layer share a bit, so 2 & 1 = 0 drops it and 2 & 2 = 2 keeps
    // it.
    const Case cases[] = {
        {NavigationMesh::PARSED_GEOMETRY_MESH_INSTANCES, 0xFFFFFFFF, plane_vertices},
        {NavigationMesh::PARSED_GEOMETRY_STATIC_COLLIDERS, 0xFFFFFFFF, box_vertices},
        {NavigationMesh::PARSED_GEOMETRY_BOTH, 0xFFFFFFFF, plane_vertices + box_vertices},
        {7, 0xFFFFFFFF, plane_vertices + box_vertices}, // any other value reads both
        {NavigationMesh::PARSED_GEOMETRY_BOTH, 0, plane_vertices},
        {NavigationMesh::PARSED_GEOMETRY_BOTH, 1, plane_vertices}, // bit 0 misses layer 2
        {NavigationMesh::PARSED_GEOMETRY_BOTH, 2, plane_vertices + box_vertices},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(parse(bake_root, c.type, c.mask).vertex_count(), c.vertices) << c.type << " mask " << c.mask;
    }
    // Without recursion only bake_root itself is read, and a plain Spatial has no geometry of its
    // own.
    EXPECT_EQ(parse(bake_root, NavigationMesh::PARSED_GEOMETRY_BOTH, 0xFFFFFFFF, false).vertex_count(), 0);
}

// A grid map gives its cells' meshes at the map's global transform times each cell's, and the
// shapes of its octants' bodies as the physics server holds them.
TEST_F(NavigationBakeTest, GridMapsGiveTheirCellMeshesAndOctantShapes) {
    // Registered by hand for the same reason as the CSG classes further down.
    ClassDB::register_class<GridMap>();
    Ref<PlaneMesh> plane;
    plane.instance();
    Ref<BoxShape> box;
    box.instance();
    // Half sizes again: the shape is a box of 2 x 1 x 2, which is the cube generated for
    // comparison below.
    box->set_extents(Vector3(1, 0.5, 1));
    Ref<RayShape> ray;
    ray.instance();
    Ref<MeshLibrary> library;
    library.instance();
    library->create_item(0);
    library->set_item_mesh(0, plane);
    Vector<MeshLibrary::ShapeData> shapes;
    MeshLibrary::ShapeData shape;
    shape.shape = box;
    (void)shapes.push_back(shape);
    library->set_item_shapes(0, shapes);
    GridMap *map = memnew(GridMap);
    map->set_mesh_library(library);
    // Layer value 4 is bit 2. The mask 3 used further down has bits 0 and 1, so 4 & 3 = 0 and the
    // shapes are left out.
    map->set_collision_layer(4);
    map->set_translation(Vector3(0, 3, 0));
    map->set_cell_item(0, 0, 0, 0);
    bake_root->add_child(map);
    MessageQueue::get_singleton()->flush(); // the octant's shapes

    // The cell (0, 0, 0) sits at (1, 1, 1) in the map, (1, 4, 1) in the world.
    Array plane_arrays = plane->surface_get_arrays(0);
    const PoolVector<Vector3> plane_vertices = plane_arrays[Mesh::ARRAY_VERTEX];
    // With the type set to mesh instances the box shape of the same cell is left out, so the count
    // is that of one plane.
    Geometry geometry = parse(map, NavigationMesh::PARSED_GEOMETRY_MESH_INSTANCES);
    ASSERT_EQ(geometry.vertex_count(), plane_vertices.size());
    EXPECT_EQ(vertex(geometry, 0), plane_vertices[0] + Vector3(1, 4, 1));

    Array cube;
    (void)cube.resize(Mesh::ARRAY_MAX);
    CubeMesh::generate_mesh_array(cube, Vector3(2, 1, 2));
    const PoolVector<Vector3> cube_vertices = cube[Mesh::ARRAY_VERTEX];
    geometry = parse(map, NavigationMesh::PARSED_GEOMETRY_STATIC_COLLIDERS);
    ASSERT_EQ(geometry.vertex_count(), cube_vertices.size());
    EXPECT_EQ(vertex(geometry, 0), cube_vertices[0] + Vector3(1, 4, 1));
    EXPECT_EQ(parse(map, NavigationMesh::PARSED_GEOMETRY_STATIC_COLLIDERS, 3).vertex_count(), 0); // misses layer 4
    // One cell gives its mesh and its shape side by side; the one does not replace the other.
    EXPECT_EQ(parse(map, NavigationMesh::PARSED_GEOMETRY_BOTH).vertex_count(),
              plane_vertices.size() + cube_vertices.size());

    // A shape the parse cannot turn into triangles is skipped with a warning.
    shapes.write[0].shape = ray;
    library->set_item_shapes(0, shapes); // rebuilds the map
    MessageQueue::get_singleton()->flush();
    // Created after the rebuild has been flushed, so the single report counted is the one from the
    // parse.
    ReportCounter reports;
    EXPECT_EQ(parse(map, NavigationMesh::PARSED_GEOMETRY_STATIC_COLLIDERS).vertex_count(), 0);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Unsupported collision shape type.");
    EXPECT_EQ(reports.reports()[0].function, "_parse_geometry");
}

// The CSG classes, for the tests that put CSG shapes into the scene (the scene binary registers
// no modules).
void register_csg_classes() {
    // Base classes are registered before the classes that derive from them.
    ClassDB::register_virtual_class<CSGShape>();
    ClassDB::register_virtual_class<CSGPrimitive>();
    ClassDB::register_class<CSGBox>();
    ClassDB::register_class<CSGCombiner>();
}

// A root CSG shape gives its built mesh at its global transform, as visual geometry only; its
// CSG children have no mesh of their own, and a shape not built yet is skipped without a word.
TEST_F(NavigationBakeTest, CSGShapesGiveTheMeshOfTheirRoot) {
    register_csg_classes();
    CSGCombiner *combiner = memnew(CSGCombiner);
    combiner->set_translation(Vector3(1, 2, 3));
    bake_root->add_child(combiner);
    CSGBox *box = memnew(CSGBox);
    // Width and depth are set to different values and the height keeps its default, so swapped
    // axes would show in the range checks below.
    box->set_width(4);
    box->set_depth(6);
    combiner->add_child(box);
    {
        // The counter lives in its own block, so it covers the parse before the build and nothing
        // that comes after.
        ReportCounter reports;
        EXPECT_EQ(parse(bake_root, NavigationMesh::PARSED_GEOMETRY_BOTH).vertex_count(), 0); // nothing built yet
        EXPECT_EQ(reports.count(), 0);
    }
    MessageQueue::get_singleton()->flush(); // the deferred rebuild of the root

    // get_meshes is called by name and answers with a pair, of which the second entry is the mesh.
    // The expected corners are read from it instead of being written out by hand.
    const Array meshes = combiner->call("get_meshes");
    ASSERT_EQ(meshes.size(), 2);
    const Ref<Mesh> built(meshes[1]);
    ASSERT_TRUE(built.is_valid());
    ASSERT_EQ(built->get_surface_count(), 1); // no materials: one surface
    const Array arrays = built->surface_get_arrays(0);
    const PoolVector<Vector3> corners = arrays[Mesh::ARRAY_VERTEX];
    ASSERT_EQ(corners.size(), 36); // six sides of two triangles, corners not shared

    // The box alone, not once more for the child shape; corners 2 and 3 of each face swap.
    const Geometry geometry = parse(bake_root, NavigationMesh::PARSED_GEOMETRY_MESH_INSTANCES);
    ASSERT_EQ(geometry.vertex_count(), 36);
    const Vector3 at(1, 2, 3);
    // The mesh has no shared corners, so the swap happens among the vertices: output 1 takes
    // corner 2 and output 2 takes corner 1. In the last triangle, 33 to 35, output 35 takes corner
    // 34.
    EXPECT_EQ(vertex(geometry, 0), corners[0] + at);
    EXPECT_EQ(vertex(geometry, 1), corners[2] + at);
    EXPECT_EQ(vertex(geometry, 2), corners[1] + at);
    EXPECT_EQ(vertex(geometry, 35), corners[34] + at);
    // The indices still run upwards, so the winding is turned once and not twice.
    EXPECT_EQ(indices_of(geometry)[5], 5);
    for (int i = 0; i < 36; i++) {
        const Vector3 v = vertex(geometry, i);
        EXPECT_TRUE(v.x == -1 || v.x == 3) << i; // width 4 around x = 1
        EXPECT_TRUE(v.y == 1 || v.y == 3) << i;  // the default height 2 around y = 2
        EXPECT_TRUE(v.z == 0 || v.z == 6) << i;  // depth 6 around z = 3
    }
    EXPECT_EQ(parse(bake_root, NavigationMesh::PARSED_GEOMETRY_BOTH).vertex_count(), 36);
    // The shape has no collision set up, so a parse for static colliders finds nothing in it.
    EXPECT_EQ(parse(bake_root, NavigationMesh::PARSED_GEOMETRY_STATIC_COLLIDERS).vertex_count(), 0);
    // Starting at the child gives nothing, because the combined mesh belongs to the combiner above
    // it.
    EXPECT_EQ(parse(box, NavigationMesh::PARSED_GEOMETRY_BOTH).vertex_count(), 0);
}

// A 10 m CSG floor whose top lies at y = 0 bakes as the 10 m plane does: with 0.25 m cells and a
// 0.5 m agent the walkable area spans x and z from -4.5 to 4.5 in the root's frame.
TEST_F(NavigationBakeTest, CSGFloorBakesToTheSameWalkableAreaAsAPlane) {
    register_csg_classes();
    bake_root->set_translation(Vector3(100, 0, 0));
    CSGBox *floor = memnew(CSGBox);
    floor->set_width(10);
    floor->set_height(1);
    floor->set_depth(10);
    // A height of 1 centred at y = -0.5 puts the top at 0 and the bottom at -1, so the top face
    // lies where the plane's surface lies.
    floor->set_translation(Vector3(0, -0.5f, 0));
    bake_root->add_child(floor);
    MessageQueue::get_singleton()->flush();

    Ref<NavigationMesh> colliders_only;
    colliders_only.instance();
    // This bake reads static colliders only and the floor is visual geometry, so the mesh gets no
    // polygons.
    colliders_only->set_parsed_geometry_type(NavigationMesh::PARSED_GEOMETRY_STATIC_COLLIDERS);
    generator->bake(colliders_only, bake_root);
    EXPECT_EQ(colliders_only->get_polygon_count(), 0);

    Ref<NavigationMesh> mesh;
    mesh.instance();
    ReportCounter reports;
    generator->bake(mesh, bake_root);
    EXPECT_EQ(reports.count(), 0);
    const PoolVector<Vector3> vertices = mesh->get_vertices();
    ASSERT_GT(mesh->get_polygon_count(), 0);
    // The bounds start inside out, so the first vertex replaces every component.
    Vector3 low(1e9f, 1e9f, 1e9f), high(-1e9f, -1e9f, -1e9f);
    for (int i = 0; i < vertices.size(); i++) {
        low = Vector3(MIN(low.x, vertices[i].x), MIN(low.y, vertices[i].y), MIN(low.z, vertices[i].z));
        high = Vector3(MAX(high.x, vertices[i].x), MAX(high.y, vertices[i].y), MAX(high.z, vertices[i].z));
    }
    // Half of 10 m is 5, less two cells of 0.25 m for the agent's 0.5 m radius. The root stands at
    // x = 100, so a result left in world coordinates would be near 95.5 instead.
    EXPECT_NEAR(low.x, -4.5f, 1e-4f);
    EXPECT_NEAR(high.x, 4.5f, 1e-4f);
    EXPECT_NEAR(low.z, -4.5f, 1e-4f);
    EXPECT_NEAR(high.z, 4.5f, 1e-4f);
    EXPECT_GE(low.y, 0.0f); // on the top face, not the bottom one at y = -1
    EXPECT_LE(high.y, 0.5f + 1e-4f);

    // The floor is taken out before the plane goes in, or the second bake would read both. It is
    // removed from its parent first and then deleted.
    bake_root->remove_child(floor);
    memdelete(floor);
    add_plane(bake_root, Vector2(10, 10));
    Ref<NavigationMesh> plane_mesh;
    plane_mesh.instance();
    generator->bake(plane_mesh, bake_root);
    // Equal polygon and vertex counts show that the extra sides and the bottom of the box add
    // nothing walkable.
    EXPECT_EQ(mesh->get_polygon_count(), plane_mesh->get_polygon_count());
    EXPECT_EQ(vertices.size(), plane_mesh->get_vertices().size());
}

TEST_F(NavigationBakeTest, MultimeshInstancesCountTheirVisibleInstances) {
    Ref<PlaneMesh> plane;
    plane.instance();
    Ref<MultiMesh> multimesh;
    multimesh.instance();
    multimesh->set_transform_format(MultiMesh::TRANSFORM_3D);
    multimesh->set_mesh(plane);
    multimesh->set_instance_count(3);
    MultiMeshInstance *instance = memnew(MultiMeshInstance);
    instance->set_multimesh(multimesh);
    bake_root->add_child(instance);
    // The visible count has not been set yet, so all three instances are read and a third of the
    // total is one plane.
    const int one = parse(bake_root, NavigationMesh::PARSED_GEOMETRY_MESH_INSTANCES).vertex_count() / 3;
    ASSERT_GT(one, 0);
    // Zero is a real count and means none; it must not be taken for the unset state that shows
    // all.
    multimesh->set_visible_instance_count(0);
    EXPECT_EQ(parse(bake_root, NavigationMesh::PARSED_GEOMETRY_MESH_INSTANCES).vertex_count(), 0);
    // Two of the three instances count, so the number follows the visible count and not the size
    // of the buffer.
    multimesh->set_visible_instance_count(2);
    EXPECT_EQ(parse(bake_root, NavigationMesh::PARSED_GEOMETRY_MESH_INSTANCES).vertex_count(), 2 * one);
}

// The whole road on a 10 m plane with the default settings: 0.25 m cells and a 0.5 m agent, so
// two cells are eroded on each side and the walkable area spans x and z from -4.5 to 4.5. The
// result is in the baking root's frame, wherever the root stands.
TEST_F(NavigationBakeTest, PlaneBakesToUpFacingTrianglesThatAnswerPaths) {
    bake_root->set_translation(Vector3(100, 0, 0));
    add_plane(bake_root, Vector2(10, 10));
    Ref<NavigationMesh> mesh;
    mesh.instance();
    ReportCounter reports;
    generator->bake(mesh, bake_root);
    EXPECT_EQ(reports.count(), 0);
    const PoolVector<Vector3> vertices = mesh->get_vertices();
    ASSERT_GT(mesh->get_polygon_count(), 0);
    // The starting values lie far outside the floor, so the first vertex replaces both.
    float min_x = 1e9f, max_x = -1e9f;
    for (int i = 0; i < vertices.size(); i++) {
        min_x = MIN(min_x, vertices[i].x);
        max_x = MAX(max_x, vertices[i].x);
        // Recast stands its vertices on top of the voxels: within two cell heights of the floor.
        EXPECT_GE(vertices[i].y, 0.0f);
        EXPECT_LE(vertices[i].y, 0.5f + 1e-4f);
    }
    EXPECT_NEAR(min_x, -4.5f, 1e-4f);
    EXPECT_NEAR(max_x, 4.5f, 1e-4f);
    // The bake stores triangles, and each corner must name an existing vertex, since the region
    // below reads them as indices.
    for (int p = 0; p < mesh->get_polygon_count(); p++) {
        const PoolVector<int> polygon = mesh->get_polygon(p);
        ASSERT_EQ(polygon.size(), 3);
        for (int k = 0; k < 3; k++) {
            ASSERT_GE(polygon[k], 0);
            ASSERT_LT(polygon[k], vertices.size());
        }
    }

    // A map of the test's own, so that the only region on it is the one just baked.
    const RID map = server->map_create();
    const RID region = server->region_create();
    server->region_set_map(region, map);
    server->region_set_navmesh(region, mesh);
    server->map_set_active(map, true);
    // The map takes up its region when the server processes, so this has to run before any query.
    server->process(1.0f / 60);
    // Both ends lie inside the walkable square of ±4.5, so the path should begin and end at the
    // points asked for, not at a clamped edge.
    const Vector<Vector3> path = server->map_get_path(map, Vector3(-4, 0, -4), Vector3(4, 0, 4), true);
    ASSERT_GE(path.size(), 2);
    EXPECT_NEAR(path[0].x, -4, 1e-3f);
    EXPECT_NEAR(path[path.size() - 1].z, 4, 1e-3f);
    // The query point is 1 m above the middle of the floor, so its closest point lies within a
    // face and the normal is that of the face.
    const Vector3 normal = server->map_get_closest_point_normal(map, Vector3(0, 1, 0));
    EXPECT_NEAR(normal.y, 1.0f, 1e-4f); // both winding swaps together keep the faces up
    server->free(region);
    server->free(map);
}

TEST_F(NavigationBakeTest, BakeWithoutGeometryLeavesTheMeshAsItWas) {
    Ref<NavigationMesh> mesh;
    mesh.instance();
    // The mesh gets content before the bake, so that a bake that cleared or replaced it would be
    // noticed. Having nothing to bake is not reported as an error.
    mesh->set_vertices(points({P0, P1, P2}));
    mesh->add_polygon(ints({0, 1, 2}));
    ReportCounter reports;
    generator->bake(mesh, bake_root);
    EXPECT_EQ(reports.count(), 0);
    EXPECT_EQ(mesh->get_vertices().size(), 3);
    EXPECT_EQ(mesh->get_polygon_count(), 1);
}

// The grid check used to multiply in 32 bits: 50000 × 50000 cells wrapped negative, so neither the
// warning nor any refusal came and Recast was asked for the grid.
TEST_F(NavigationBakeTest, GridsBeyondWhatRecastCountsAreRefusedAfterTheWarning) {
    // The plane is needed although the box decides the grid: without geometry the bake would end
    // quietly before it came to the size check.
    add_plane(bake_root, Vector2(10, 10));
    Ref<NavigationMesh> mesh;
    mesh.instance();
    mesh->set_cell_size(1.0f);
    // With 1 m cells this is 50000 * 50000 = 2,500,000,000 cells, above INT_MAX at 2,147,483,647.
    mesh->set_filter_baking_aabb(AABB(Vector3(-25000, -1, -25000), Vector3(50000, 2, 50000)));
    mesh->set_vertices(points({P0, P1, P2}));
    ReportCounter reports;
    generator->bake(mesh, bake_root);
    // The order matters as well as the count: the warning comes first and the refusal second.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.reports()[0].type, ERR_HANDLER_WARNING);
    // rfind with position 0 matches only at the start, so the rest of the message may change
    // without breaking the test.
    EXPECT_EQ(reports.reports()[0].error.rfind("NavigationMesh baking process will likely fail.", 0), 0u);
    EXPECT_EQ(reports.reports()[1].error, "Condition \"cell_count > INT_MAX\" is true.");
    EXPECT_EQ(mesh->get_vertices().size(), 3); // untouched
    EXPECT_EQ(mesh->get_polygon_count(), 0);
}

// Geometry that Recast cannot take refuses the build with an error and leaves the mesh as it was.
// A triangle standing on a line (no column in the grid) used to crash inside Recast's rasterizer.
TEST(NavigationMeshGeneratorBuild, GeometryRecastCannotTakeIsRefused) {
    // One refused input: the triangle's corners, the baking box, the polygon corner limit and the
    // condition expected in the report. An empty box leaves the grid bounds to the corners
    // themselves.
    struct Case {
        const char *name;
        PoolVector<Vector3> corners;
        AABB box;
        float verts_per_poly;
        const char *error;
    };
    const float inf = INFINITY;
    // The line has no extent in x or z, so the grid is 0 by 0 cells. The far vertex comes with a
    // box of 6 x 3 x 6, so its grid is small and valid and just the vertex fails. The last case
    // has an ordinary triangle, so the limit of 1000 alone is refused.
    const Case cases[] = {
        {"a line has no cells", points({Vector3(0, 0, 0), Vector3(0, 1, 0), Vector3(0, 2, 0)}), AABB(), 6,
         "Condition \"settings.width < 1 || settings.height < 1\" is true."},
        {"a vertex far outside the box", points({Vector3(0, 0, 0), Vector3(4, 1e12f, 0), Vector3(0, 0, 4)}),
         AABB(Vector3(-1, -1, -1), Vector3(6, 3, 6)), 6,
         "Condition \"!_vertices_fit_grid(p_geometry, settings)\" is true."},
        {"a vertex not finite", points({Vector3(0, 0, 0), Vector3(4, inf, 0), Vector3(0, 0, 4)}), AABB(), 6,
         "Condition \"!std::isfinite(verts[i])\" is true."},
        {"too many corners per polygon", points({Vector3(0, 0, 0), Vector3(4, 0, 0), Vector3(0, 0, 4)}), AABB(), 1000,
         "Condition \"settings.max_verts_per_poly > MAX_VERTS_PER_POLY\" is true."},
    };
    for (const Case &c : cases) {
        Geometry geometry;
        NavigationMeshGenerator::_add_triangle_list(c.corners, Transform(), geometry);
        Ref<NavigationMesh> mesh;
        mesh.instance();
        mesh->set_filter_baking_aabb(c.box);
        mesh->set_verts_per_poly(c.verts_per_poly);
        // One vertex and no polygon mark the mesh, so the checks at the end can tell it was
        // neither cleared nor filled.
        mesh->set_vertices(points({P3}));
        ReportCounter reports;
        // The build step is called directly with ready geometry, so no scene, node or server takes
        // part.
        NavigationMeshGenerator::_build_recast_navigation_mesh(mesh, geometry);
        // Exactly one report means the build stopped at the first failed check and did not run on
        // into the next.
        ASSERT_EQ(reports.count(), 1) << c.name;
        EXPECT_EQ(reports.last().error, c.error) << c.name;
        EXPECT_EQ(mesh->get_vertices().size(), 1) << c.name;
        EXPECT_EQ(mesh->get_polygon_count(), 0) << c.name;
    }
}

TEST_F(NavigationBakeTest, GroupModesPickTheirNodes) {
    Spatial *grouped = memnew(Spatial);
    bake_root->add_child(grouped);
    grouped->add_to_group("walk");
    // The plane is a child of the grouped node and is not in the group itself, which is what
    // separates the two group modes.
    MeshInstance *child = add_plane(grouped, Vector2(2, 2));
    // Counts one plane on its own, as the unit for the comparison at the end.
    const int plane = parse(child, NavigationMesh::PARSED_GEOMETRY_MESH_INSTANCES).vertex_count();

    Ref<NavigationMesh> mesh;
    mesh.instance();
    mesh->set_source_group_name("walk");
    mesh->set_source_geometry_mode(NavigationMesh::SOURCE_GEOMETRY_GROUPS_EXPLICIT);
    generator->bake(mesh, bake_root); // the grouped Spatial alone has nothing
    EXPECT_EQ(mesh->get_polygon_count(), 0);

    // In the group and below a grouped node: counted twice, so the bake has twice the triangles.
    child->add_to_group("walk");
    // One geometry is shared by all the group's nodes. With recursion on, the grouped parent
    // brings in the plane as its child, and the plane then brings itself in again as a member.
    Geometry twice;
    List<Node *> nodes;
    tree->get_nodes_in_group("walk", &nodes);
    for (List<Node *>::Element *E = nodes.front(); E; E = E->next()) {
        NavigationMeshGenerator::_parse_geometry(Transform(), E->get(), twice,
                                                 NavigationMesh::PARSED_GEOMETRY_MESH_INSTANCES, 0xFFFFFFFF, true);
    }
    EXPECT_EQ(twice.vertex_count(), 2 * plane);
}

TEST_F(NavigationBakeTest, ServerBakeClearsFirstAndRefusesNullArguments) {
    add_plane(bake_root, Vector2(10, 10));
    Ref<NavigationMesh> mesh;
    mesh.instance();
    {
        ReportCounter reports;
        // Each null argument is refused with a report of its own, and in the second call the mesh
        // itself is valid.
        server->region_bake_navmesh(Ref<NavigationMesh>(), bake_root);
        server->region_bake_navmesh(mesh, nullptr);
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.reports()[0].error, "Condition \"r_mesh.is_null()\" is true.");
        EXPECT_EQ(reports.reports()[1].error, "Condition \"p_node == nullptr\" is true.");
    }
    server->region_bake_navmesh(mesh, bake_root);
    const int first = mesh->get_polygon_count();
    // The first bake has to give something, or the comparison after the second would hold for 0
    // and 0.
    ASSERT_GT(first, 0);
    server->region_bake_navmesh(mesh, bake_root); // a plain bake would append to the old polygons
    EXPECT_EQ(mesh->get_polygon_count(), first);

    // Clearing must empty both lists, since polygons left without their vertices would hold
    // indices to nothing.
    generator->clear(mesh);
    EXPECT_EQ(mesh->get_polygon_count(), 0);
    EXPECT_EQ(mesh->get_vertices().size(), 0);
}

} // namespace
