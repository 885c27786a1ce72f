/*
 * Tests Mesh and ArrayMesh from building surfaces to what is derived from them: bounds, faces,
 * collision shapes, outlines and tangents, plus the dictionaries in which surfaces are stored.
 * Small helpers build vertex arrays with known coordinates, so expected values can be computed by
 * hand. RawMesh, a test mesh whose reported counts can differ from its arrays, reaches cases an
 * ArrayMesh would not hold. Several tests compare the mesh's own records with the VisualServer's,
 * because both sides address a surface by the same index. Tests that count changed signals clear
 * the shared event log first.
 */
#include "scene/resources/mesh.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "scene/resources/concave_polygon_shape.h"
#include "scene/resources/convex_polygon_shape.h"
#include "scene/resources/primitive_meshes.h"

#include "tests/scene/resources/raw_mesh_test_utils.h"
#include "tests/scene/resources/resource_files_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

PoolVector<Vector3> points(std::initializer_list<Vector3> p_points) {
    PoolVector<Vector3> pool;
    for (const Vector3 &p : p_points) {
        pool.push_back(p);
    }
    return pool;
}

// Takes a Variant so that the vertex slot can hold either Vector3 or Vector2 positions. The
// remaining slots stay nil, and callers fill in normals, UVs or indices as they need them.
Array arrays_with_vertices(const Variant &p_vertices) {
    Array arrays;
    EXPECT_EQ(arrays.resize(Mesh::ARRAY_MAX), OK);
    arrays[Mesh::ARRAY_VERTEX] = p_vertices;
    return arrays;
}

// A triangle 0-1-2 in the z = 0 plane, uncompressed: 12 bytes a vertex.
Array triangle_arrays(float p_offset = 0) {
    // An offset of 2 gives (2,0,0), (3,0,0), (2,1,0); the offset is what later tells one surface
    // from another.
    return arrays_with_vertices(
        points({Vector3(p_offset, 0, 0), Vector3(p_offset + 1, 0, 0), Vector3(p_offset, 1, 0)}));
}

// Makes one surface per triangle, not one surface with many. Surface i starts at x = 2i and is one
// unit wide, so the triangles do not touch.
Ref<ArrayMesh> mesh_with_triangles(int p_count) {
    Ref<ArrayMesh> mesh;
    mesh.instance();
    for (int i = 0; i < p_count; i++) {
        mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, triangle_arrays(float(i * 2)), Array(), 0);
    }
    return mesh;
}

// Reads the event log shared by the tests, so a caller must attach a logger and clear the log
// before relying on the number.
int changes() {
    return int(event_log().filtered("changed").size());
}

TEST(MeshTest, TheFormatConstantsAreTheStoredValues) {
    // Surface dictionaries store the format as a plain number, so a moved bit would make saved
    // meshes read wrongly. The default contains the octahedral flag 2097152 but neither the index
    // compression bit 131072 nor the 2D flag 262144.
    EXPECT_EQ(Mesh::ARRAY_COMPRESS_DEFAULT, 2194432u);
    EXPECT_EQ(Mesh::ARRAY_COMPRESS_INDEX, 131072u);
    EXPECT_EQ(Mesh::ARRAY_FLAG_USE_OCTAHEDRAL_COMPRESSION, 2097152u);
    EXPECT_EQ(Mesh::ARRAY_FLAG_USE_2D_VERTICES, 262144u);
    // Scripts reach the constants through ClassDB, so the bound values are checked as well as the
    // C++ ones.
    EXPECT_EQ(ClassDB::get_integer_constant("Mesh", "ARRAY_COMPRESS_DEFAULT"), 2194432);
    EXPECT_EQ(ClassDB::get_integer_constant("Mesh", "PRIMITIVE_TRIANGLE_FAN"), 6);
}

TEST(ArrayMeshTest, ANewMeshIsEmptyAndMadeForMeshByName) {
    Object *made = ClassDB::instance("Mesh"); // the old name makes an array mesh
    ASSERT_NE(made, nullptr);
    // The Ref takes over the bare object from ClassDB; a failed cast would leave it invalid.
    Ref<ArrayMesh> mesh(Object::cast_to<ArrayMesh>(made));
    ASSERT_TRUE(mesh.is_valid());
    EXPECT_EQ(mesh->get_surface_count(), 0);
    EXPECT_EQ(mesh->get_blend_shape_count(), 0);
    EXPECT_EQ(mesh->get_blend_shape_mode(), Mesh::BLEND_SHAPE_MODE_RELATIVE);
    EXPECT_EQ(mesh->get_aabb(), AABB());
    EXPECT_EQ(mesh->get_base_extension(), "mesh");
    mesh->set_lightmap_size_hint(Vector2(-4, 8)); // stored as given
    EXPECT_EQ(mesh->get_lightmap_size_hint(), Vector2(-4, 8));
}

TEST(ArrayMeshTest, SurfacesKeepTheirBoundsAndTheMeshTheirUnion) {
    Ref<ArrayMesh> mesh;
    mesh.instance();
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(mesh.ptr(), "changed", "changed");
    event_log().clear();

    ReportCounter reports;
    Array short_arrays;
    // Eight slots are not ARRAY_MAX, so the size check stops the call before a surface is made.
    ASSERT_EQ(short_arrays.resize(8), OK);
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, short_arrays);
    ASSERT_GE(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"p_arrays.size() != ARRAY_MAX\" is true.");
    EXPECT_EQ(mesh->get_surface_count(), 0);

    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_POINTS, arrays_with_vertices(points({Vector3(1, 2, 3)})), Array(), 0);
    ASSERT_EQ(mesh->get_surface_count(), 1);
    EXPECT_EQ(mesh->get_aabb(), AABB(Vector3(1, 2, 3), Vector3()));
    // The refused call above announced nothing; the single signal belongs to the point surface.
    EXPECT_EQ(changes(), 1);

    Ref<ArrayMesh> two;
    two.instance();
    two->add_surface_from_arrays(Mesh::PRIMITIVE_LINES,
                                 arrays_with_vertices(points({Vector3(0, 0, 0), Vector3(1, 1, 1)})), Array(), 0);
    two->add_surface_from_arrays(Mesh::PRIMITIVE_LINES,
                                 arrays_with_vertices(points({Vector3(2, 2, 2), Vector3(3, 3, 3)})), Array(), 0);
    // The surfaces span 0 to 1 and 2 to 3 on each axis, so the union starts at 0 with size 3.
    EXPECT_EQ(two->get_aabb(), AABB(Vector3(0, 0, 0), Vector3(3, 3, 3)));
    two->surface_set_name(1, "second");
    // Removing surface 0 moves the later one down to index 0 with its name, and the union is
    // worked out again: it shrinks to start at 2 with size 1.
    two->surface_remove(0);
    ASSERT_EQ(two->get_surface_count(), 1);
    EXPECT_EQ(two->surface_get_name(0), "second");
    EXPECT_EQ(two->get_aabb(), AABB(Vector3(2, 2, 2), Vector3(1, 1, 1)));
    EXPECT_EQ(two->surface_find_by_name("second"), 0);
    EXPECT_EQ(two->surface_find_by_name("first"), -1);

    // Vector2 positions make a 2D surface, marked by a format flag. Its bounds lie at z = 0: from
    // (2, 3) to (4, 5) is a size of (2, 2, 0).
    PoolVector<Vector2> flat;
    flat.push_back(Vector2(2, 3));
    flat.push_back(Vector2(4, 5));
    Ref<ArrayMesh> mesh_2d;
    mesh_2d.instance();
    mesh_2d->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, arrays_with_vertices(flat), Array(), 0);
    ASSERT_EQ(mesh_2d->get_surface_count(), 1);
    EXPECT_EQ(mesh_2d->get_aabb(), AABB(Vector3(2, 3, 0), Vector3(2, 2, 0)));
    EXPECT_TRUE(mesh_2d->surface_get_format(0) & Mesh::ARRAY_FLAG_USE_2D_VERTICES);
    memdelete(logger);
}

// A surface the server refuses (here a normal array that does not match the vertex count) gets no
// record either, so later surfaces keep their indices on both sides.
TEST(ArrayMeshTest, ARefusedSurfaceLeavesTheMeshAsItWas) {
    Ref<ArrayMesh> mesh = mesh_with_triangles(1);
    Array bad = triangle_arrays();
    // One normal for three vertices.
    bad[Mesh::ARRAY_NORMAL] = points({Vector3(0, 0, 1)});
    ReportCounter reports;
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, bad, Array(), 0);
    EXPECT_GE(reports.count(), 1);
    EXPECT_EQ(mesh->get_surface_count(), 1);
    // The mesh keeps its records beside the server's list, matched by index. A record without a
    // server surface would shift every later lookup.
    EXPECT_EQ(VisualServer::get_singleton()->mesh_get_surface_count(mesh->get_rid()), 1);
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, triangle_arrays(5), Array(), 0);
    ASSERT_EQ(mesh->get_surface_count(), 2);
    // The length of the next valid surface is asked for by index 1, which works only if the
    // refused one took no index.
    EXPECT_EQ(mesh->surface_get_array_len(1), 3);
}

TEST(ArrayMeshTest, QueriesCheckTheSurfaceIndex) {
    Ref<ArrayMesh> mesh = mesh_with_triangles(1);
    EXPECT_EQ(mesh->surface_get_array_len(0), 3);
    EXPECT_EQ(mesh->surface_get_primitive_type(0), Mesh::PRIMITIVE_TRIANGLES);
    ReportCounter reports;
    // Each query has its own fallback for a bad index. PRIMITIVE_LINES is also a valid answer, so
    // the report is what tells a failed query from a real line surface.
    EXPECT_EQ(mesh->surface_get_primitive_type(-1), Mesh::PRIMITIVE_LINES);
    EXPECT_EQ(mesh->surface_get_array_len(5), -1);
    EXPECT_EQ(mesh->surface_get_array_index_len(5), -1);
    EXPECT_EQ(mesh->surface_get_format(5), 0u);
    EXPECT_TRUE(mesh->surface_get_arrays(5).empty());
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(0), "Index p_idx = -1 is out of bounds (surfaces.size() = 1).");
    EXPECT_EQ(reports.error(4), "Index p_surface = 5 is out of bounds (surfaces.size() = 1).");
}

TEST(ArrayMeshTest, MaterialsAndNamesAnnounceThemselves) {
    Ref<ArrayMesh> mesh = mesh_with_triangles(1);
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(mesh.ptr(), "changed", "changed");
    event_log().clear();
    Ref<SpatialMaterial> material;
    material.instance();
    mesh->surface_set_material(0, material);
    mesh->surface_set_material(0, material); // the same object: nothing
    EXPECT_EQ(changes(), 1);
    EXPECT_EQ(mesh->surface_get_material(0), material);
    mesh->surface_set_name(0, "hull");
    mesh->surface_set_name(0, "hull"); // announced even when unchanged
    // One signal from the material and two from the names.
    EXPECT_EQ(changes(), 3);
    memdelete(logger);
    // A SpatialMaterial queues its shader update in a list shared by all materials; working it off
    // here leaves nothing of this test waiting.
    SpatialMaterial::flush_dirty_materials();
}

TEST(ArrayMeshTest, BlendShapeNamesAreUniqueAndFixedOnceSurfacesExist) {
    Ref<ArrayMesh> mesh;
    mesh.instance();
    mesh->add_blend_shape("Key");
    mesh->add_blend_shape("Key");
    mesh->add_blend_shape("Key");
    ASSERT_EQ(mesh->get_blend_shape_count(), 3);
    // The first "Key" is free; later ones get a number that starts at 2 and rises until the name
    // is unused.
    EXPECT_EQ(mesh->get_blend_shape_name(1), "Key 2");
    EXPECT_EQ(mesh->get_blend_shape_name(2), "Key 3");
    EXPECT_EQ(VisualServer::get_singleton()->mesh_get_blend_shape_count(mesh->get_rid()), 3);

    Ref<ArrayMesh> renamed;
    renamed.instance();
    renamed->add_blend_shape("A");
    renamed->add_blend_shape("B");
    // "A" belongs to shape 0, so the new name of shape 1 gets a suffix just as an added one would.
    renamed->set_blend_shape_name(1, "A");
    EXPECT_EQ(renamed->get_blend_shape_name(1), "A 2");
    // A shape's own name does not count as a clash. If it did, \"A\" and \"A 2\" would both be
    // taken and this would become \"A 3\".
    renamed->set_blend_shape_name(0, "A");
    EXPECT_EQ(renamed->get_blend_shape_name(0), "A");

    Ref<ArrayMesh> built = mesh_with_triangles(1);
    ReportCounter reports;
    // A surface carries one set of arrays for each blend shape, so the number of shapes has to be
    // settled before the first surface exists.
    built->add_blend_shape("Late");
    built->clear_blend_shapes();
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"surfaces.size()\" is true.");
    EXPECT_EQ(reports.reports()[0].message, "Can't add a shape key count if surfaces are already created.");
    EXPECT_EQ(reports.reports()[1].message, "Can't set shape key count if surfaces are already created.");
    EXPECT_EQ(built->get_blend_shape_count(), 0);
}

// Clearing drops what was derived from the old surfaces, so faces read afterwards are the new ones.
TEST(ArrayMeshTest, ClearingKeepsBlendShapesAndDropsTheDerivedFaces) {
    Ref<ArrayMesh> mesh;
    mesh.instance();
    mesh->add_blend_shape("Smile");
    mesh->set_blend_shape_mode(Mesh::BLEND_SHAPE_MODE_NORMALIZED);
    Array arrays = triangle_arrays();
    Array blend;
    // One entry for the one blend shape, with the same kind of data as the base arrays.
    ASSERT_EQ(blend.push_back(triangle_arrays(0.5f)), OK);
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, blend, 0);
    ASSERT_EQ(mesh->get_surface_count(), 1);
    // Reading the faces builds the kept triangle mesh, so the checks after clear_surfaces would
    // notice a stale one.
    ASSERT_EQ(mesh->get_faces().size(), 3);
    // x is 1, not 1.5, so faces come from the base arrays and not from the blend shape's.
    EXPECT_EQ(mesh->get_faces()[1], Vector3(1, 0, 0));

    mesh->clear_surfaces();
    EXPECT_EQ(mesh->get_surface_count(), 0);
    EXPECT_EQ(mesh->get_aabb(), AABB());
    EXPECT_EQ(mesh->get_blend_shape_count(), 1);
    EXPECT_EQ(mesh->get_blend_shape_mode(), Mesh::BLEND_SHAPE_MODE_NORMALIZED);
    EXPECT_EQ(mesh->get_faces().size(), 0);

    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, triangle_arrays(10), blend, 0);
    ASSERT_EQ(mesh->get_faces().size(), 3);
    // Corner 1 of the triangle at offset 10. Faces kept from the old surface would still give x =
    // 1.
    EXPECT_EQ(mesh->get_faces()[1], Vector3(11, 0, 0));
}

// Corner k of a surface on one of two parallel planes; no three corners of a plane are collinear.
Vector3 corner(int p_plane, int p_k) {
    // Corner 3 of plane 1 is (3, 9, 1). No two pairs of plane and k give the same point, so a
    // swapped, missing or repeated corner shows up in a comparison.
    return Vector3(float(p_k), float(p_k * p_k), float(p_plane));
}

PoolVector<Vector3> corners(int p_plane, int p_count) {
    PoolVector<Vector3> pool;
    for (int k = 0; k < p_count; k++) {
        pool.push_back(corner(p_plane, k));
    }
    return pool;
}

PoolVector<int> indices(std::initializer_list<int> p_indices) {
    PoolVector<int> pool;
    for (int i : p_indices) {
        pool.push_back(i);
    }
    return pool;
}

// A triangle surface of three corners whose arrays come back empty.
void no_arrays(RawMesh &r_mesh) {
    // add returns a reference to the surface it stored, so the changes below apply to the mesh.
    // The reported length of 3 passes the multiple-of-three test, and the failure comes when the
    // arrays are read.
    RawMesh::Surface &surface = r_mesh.add(corners(0, 3), PoolVector<int>(), false);
    surface.arrays = Array();
    surface.reported_len = 3;
}

// The triangle mesh takes the corners of every triangle surface in surface order, as one list cut
// into triples: only the total has to be a multiple of three.
TEST(MeshTest, TheTriangleMeshJoinsTheCornersOfEveryTriangleSurface) {
    typedef std::vector<std::pair<int, int>> Corners; // (plane, k) of each expected face corner
    // One input for the triangle mesh. build fills an empty mesh, faces lists the expected corners
    // in order, and reports is the number of errors expected. With faces empty, both the triangle
    // mesh and get_faces must come back empty; reports then tells a mesh that simply has no usable
    // triangles from one with broken data.
    struct Case {
        const char *name;
        std::function<void(RawMesh &)> build;
        Corners faces; // empty: no triangle mesh
        int reports;
    };
    const Case cases[] = {
        {"no surfaces", [](RawMesh &) {}, {}, 0},
        {"lines and points",
         [](RawMesh &m) {
             m.add(corners(0, 2), PoolVector<int>(), false, Mesh::PRIMITIVE_LINES);
             m.add(corners(0, 1), PoolVector<int>(), false, Mesh::PRIMITIVE_POINTS);
         },
         {},
         0},
        {"4 + 5 corners",
         [](RawMesh &m) {
             // 4 + 5 = 9 corners make three faces although neither surface divides by three. The
             // middle face spans both: corner 3 of plane 0 with corners 0 and 1 of plane 1.
             m.add(corners(0, 4), PoolVector<int>(), false);
             m.add(corners(1, 5), PoolVector<int>(), false);
         },
         {{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}, {1, 4}},
         0},
        {"4 + 4 corners",
         [](RawMesh &m) {
             // 8 corners cannot be cut into triples, which gives no triangle mesh but is not
             // reported as an error.
             m.add(corners(0, 4), PoolVector<int>(), false);
             m.add(corners(1, 4), PoolVector<int>(), false);
         },
         {},
         0},
        {"strips and fans between two triangle surfaces",
         [](RawMesh &m) {
             m.add(corners(0, 3), PoolVector<int>(), false);
             // Strips and fans are skipped, so 3 + 3 corners count; with these two surfaces the
             // total would be 14.
             m.add(corners(0, 4), PoolVector<int>(), false, Mesh::PRIMITIVE_TRIANGLE_STRIP);
             m.add(corners(0, 4), PoolVector<int>(), false, Mesh::PRIMITIVE_TRIANGLE_FAN);
             m.add(corners(1, 3), PoolVector<int>(), false);
         },
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}},
         0},
        {"6 indices over 4 vertices",
         [](RawMesh &m) {
             // With indices the corners follow the index list, so the shared vertices 1 and 2 come
             // up twice: six corners from four vertices.
             m.add(corners(0, 4), indices({0, 1, 2, 2, 1, 3}));
         },
         {{0, 0}, {0, 1}, {0, 2}, {0, 2}, {0, 1}, {0, 3}},
         0},
        {"vertices beyond the reported count",
         [](RawMesh &m) {
             // The reported count decides how many vertices are read. Taking all four would make 7
             // corners and no triangle mesh.
             m.add(corners(0, 4), PoolVector<int>(), false).reported_len = 3;
             m.add(corners(1, 3), PoolVector<int>(), false);
         },
         {{0, 0}, {0, 1}, {0, 2}, {1, 0}, {1, 1}, {1, 2}},
         0},
        {"indices beyond the reported count",
         [](RawMesh &m) {
             // The first three indices, 2, 1, 0, are read in that order and the three 3s are left
             // out.
             m.add(corners(0, 4), indices({2, 1, 0, 3, 3, 3})).reported_index_len = 3;
             m.add(corners(1, 3), PoolVector<int>(), false);
         },
         {{0, 2}, {0, 1}, {0, 0}, {1, 0}, {1, 1}, {1, 2}},
         0},
        {"fewer vertices than reported",
         [](RawMesh &m) {
             // The reported 3 + 3 corners pass the total check, but this surface has two vertices
             // to give. The build has to give up with a report instead of reading past the end.
             m.add(corners(0, 2), PoolVector<int>(), false).reported_len = 3;
             m.add(corners(1, 3), PoolVector<int>(), false);
         },
         {},
         1},
        {"no arrays", [](RawMesh &m) { no_arrays(m); }, {}, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Ref<RawMesh> mesh(memnew(RawMesh));
        c.build(*mesh.ptr());
        // Started after build, so that the count covers the triangle mesh alone.
        ReportCounter reports;
        const Ref<TriangleMesh> triangles(mesh->call("generate_triangle_mesh"));
        // Checked before get_faces is called, since a failed build is not kept and asking for the
        // faces may report it again.
        EXPECT_EQ(reports.count(), c.reports);
        if (c.faces.empty()) {
            EXPECT_TRUE(triangles.is_null());
            EXPECT_EQ(PoolVector<Vector3>(mesh->call("get_faces")).size(), 0);
            continue;
        }
        ASSERT_TRUE(triangles.is_valid());
        // The faces are read back through the binding and have to keep the order of the surfaces
        // and of the corners within them.
        const PoolVector<Vector3> faces = mesh->call("get_faces");
        ASSERT_EQ(faces.size(), int(c.faces.size()));
        for (int i = 0; i < faces.size(); i++) {
            EXPECT_EQ(faces[i], corner(c.faces[i].first, c.faces[i].second)) << i;
        }
    }
}

TEST(MeshTest, TheTriangleMeshIsKeptUntilTheSurfacesChange) {
    Ref<RawMesh> raw(memnew(RawMesh));
    no_arrays(*raw.ptr());
    ReportCounter reports;
    EXPECT_TRUE(raw->generate_triangle_mesh().is_null());
    EXPECT_TRUE(raw->generate_triangle_mesh().is_null());
    ASSERT_EQ(reports.count(), 2); // a failure is not kept
    EXPECT_EQ(reports.error(0), "Condition \"a.empty()\" is true. Returned: Ref<TriangleMesh>()");
    EXPECT_EQ(reports.reports()[0].function, "generate_triangle_mesh");

    Ref<ArrayMesh> mesh = mesh_with_triangles(1);
    const Ref<TriangleMesh> first = mesh->generate_triangle_mesh();
    ASSERT_TRUE(first.is_valid());
    // With no change in between, the same object comes back rather than an equal copy.
    EXPECT_EQ(mesh->generate_triangle_mesh(), first);
    // Adding a surface must drop the kept triangle mesh; otherwise the faces would lack the new
    // triangle.
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, triangle_arrays(5), Array(), 0);
    const Ref<TriangleMesh> second = mesh->generate_triangle_mesh();
    ASSERT_TRUE(second.is_valid());
    EXPECT_NE(second, first);
    // Two triangles of three corners. This read uses the kept triangle mesh too, so the reference
    // count below is still that of the mesh and the local.
    EXPECT_EQ(mesh->get_faces().size(), 6);
    // Still the two reports of the failing mesh at the top; the counter runs for the whole test.
    EXPECT_EQ(reports.count(), 2);
    // The mesh holds its triangle mesh by one reference and gives it back when it goes.
    EXPECT_EQ(second->get_reference_count(), 2);
    mesh.unref();
    EXPECT_EQ(second->get_reference_count(), 1);
}

TEST(ArrayMeshTest, ATrimeshShapeTakesEveryTriangleInCornerOrder) {
    // Twelve surfaces of one triangle each, so the shape has to gather 12 x 3 = 36 corners across
    // surfaces.
    Ref<ArrayMesh> mesh = mesh_with_triangles(12);
    Ref<ConcavePolygonShape> shape(mesh->call("create_trimesh_shape"));
    ASSERT_TRUE(shape.is_valid());
    const PoolVector<Vector3> faces = shape->get_faces();
    ASSERT_EQ(faces.size(), 36);
    EXPECT_EQ(faces[0], Vector3(0, 0, 0));
    EXPECT_EQ(faces[1], Vector3(1, 0, 0));
    EXPECT_EQ(faces[2], Vector3(0, 1, 0));
    // Index 35 is 11 x 3 + 2: the third corner of surface 11, whose offset is 11 x 2 = 22.
    EXPECT_EQ(faces[35], Vector3(22, 1, 0)); // the last corner of the twelfth triangle

    // No triangles, no shape.
    Ref<ArrayMesh> lines;
    lines.instance();
    lines->add_surface_from_arrays(Mesh::PRIMITIVE_LINES,
                                   arrays_with_vertices(points({Vector3(0, 0, 0), Vector3(1, 1, 1)})), Array(), 0);
    EXPECT_TRUE(lines->create_trimesh_shape().is_null());
    Ref<ArrayMesh> empty;
    empty.instance();
    EXPECT_TRUE(empty->create_trimesh_shape().is_null());
}

TEST(ArrayMeshTest, LightmapUnwrappingIsNotConfigured) {
    Ref<ArrayMesh> mesh = mesh_with_triangles(1);
    ReportCounter reports;
    // Unwrapping is done by a callback that is not set in this test program, so the call stops
    // before it touches the surfaces.
    EXPECT_EQ(mesh->lightmap_unwrap(Transform(), 0.05f), ERR_UNCONFIGURED);
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!array_mesh_lightmap_unwrap_callback\" is true. Returned: ERR_UNCONFIGURED");
    // The report comes from the cached variant, which shows that lightmap_unwrap passes its work
    // on to it.
    EXPECT_EQ(reports.last().function, "lightmap_unwrap_cached");
    EXPECT_EQ(mesh->get_surface_count(), 1);
}

// -- Stored form --------------------------------------------------------------------------------

std::vector<std::string> dynamic_names(const Ref<ArrayMesh> &p_mesh) {
    List<PropertyInfo> list;
    p_mesh->get_property_list(&list);
    std::vector<std::string> names;
    bool after = false;
    for (const List<PropertyInfo>::Element *E = list.front(); E; E = E->next()) {
        if (E->get().name == "script") {
            break; // Object's own entry closes the list
        }
        if (after) {
            names.push_back(text(E->get().name) + ":" + std::to_string(E->get().usage));
        }
        // Set after the push above, so custom_aabb itself is not collected; collecting starts with
        // the entry that follows it.
        after = after || E->get().name == "custom_aabb";
    }
    return names;
}

TEST(ArrayMeshStoredFormTest, EntriesAreListedInTheirOrder) {
    Ref<ArrayMesh> mesh = mesh_with_triangles(2);
    // The two naming schemes count differently: surfaces/0 and surface_1 mean the same surface.
    // Each surface gives three entries, its dictionary followed by its name and material.
    EXPECT_EQ(dynamic_names(mesh), (std::vector<std::string>{"surfaces/0:1048581", "surface_1/name:2",
                                                              "surface_1/material:2", "surfaces/1:1048581",
                                                              "surface_2/name:2", "surface_2/material:2"}));
    Ref<ArrayMesh> shaped;
    shaped.instance();
    shaped->add_blend_shape("Key");
    // The blend shape entries appear only on a mesh that has blend shapes; the mesh above lists
    // none.
    EXPECT_EQ(dynamic_names(shaped),
              (std::vector<std::string>{"blend_shape/names:1048581", "blend_shape/mode:7"}));
}

TEST(ArrayMeshStoredFormTest, TheSurfaceDictionaryCarriesThePackedBuffers) {
    Ref<ArrayMesh> mesh = mesh_with_triangles(1);
    Dictionary d = mesh->get("surfaces/0");
    const Array keys = d.keys();
    // A surface without a material or name gives nine keys. Those two are appended once they are
    // set, which makes eleven below.
    ASSERT_EQ(keys.size(), 9);
    EXPECT_EQ(String(keys[0]), "array_data");
    EXPECT_EQ(String(keys[8]), "blend_shape_data");
    EXPECT_EQ(int(d["vertex_count"]), 3);
    // 3 vertices x 3 floats x 4 bytes = 36.
    EXPECT_EQ(PoolVector<uint8_t>(d["array_data"]).size(), 36); // three floats a vertex
    EXPECT_EQ(int(d["format"]), int(Mesh::ARRAY_FORMAT_VERTEX));

    Ref<SpatialMaterial> material;
    material.instance();
    mesh->surface_set_material(0, material);
    mesh->surface_set_name(0, "hull");
    d = mesh->get("surfaces/0");
    ASSERT_EQ(d.size(), 11);
    EXPECT_EQ(String(d.keys()[9]), "material");
    EXPECT_EQ(String(d.keys()[10]), "name");

    // A path without a field after the surface is not a property, so the read has to clear the
    // flag.
    bool valid = true;
    (void)mesh->get("surface_1", &valid);
    EXPECT_FALSE(valid);
    EXPECT_EQ(mesh->get("surface_1/name"), Variant("hull"));
    SpatialMaterial::flush_dirty_materials();
}

// Buffers from a file are checked against their format and counts before the server takes them;
// a refused dictionary adds no surface on either side.
TEST(ArrayMeshStoredFormTest, StoredSurfacesAreCheckedBeforeTheServerTakesThem) {
    Ref<ArrayMesh> source = mesh_with_triangles(1);
    // The template for the cases below; each case copies it and spoils one key.
    const Dictionary good = source->get("surfaces/0");

    struct Case {
        const char *what;
        const char *key;
        Variant value; // nil: erase the key
        const char *error;
    };
    PoolVector<uint8_t> short_data = good.get("array_data", Variant());
    // One byte short of the 36 that three vertices need. A PoolVector copies on write, so the
    // buffer inside good keeps its full length.
    ASSERT_EQ(short_data.resize(35), OK);
    PoolVector<uint8_t> stray_indices;
    // Two zero bytes would be one 16-bit index, but the format of good has no index bit.
    stray_indices.push_back(0);
    stray_indices.push_back(0);
    // The missing keys have fixed messages. For wrong values the error is null, and the loop asks
    // for at least one report without fixing its text. A million vertices would need 12,000,000
    // bytes against the 36 present, and primitive 7 is one past the triangle fan's 6.
    const Case cases[] = {
        {"no format", "format", Variant(), "Condition \"!d.has(\"format\")\" is true. Returned: false"},
        {"no vertex count", "vertex_count", Variant(), "Condition \"!d.has(\"vertex_count\")\" is true. Returned: false"},
        {"no bounds", "aabb", Variant(), "Condition \"!d.has(\"aabb\")\" is true. Returned: false"},
        {"no primitive", "primitive", Variant(), "Condition \"!d.has(\"primitive\")\" is true. Returned: false"},
        {"short vertex data", "array_data", short_data, nullptr},
        {"more vertices than data", "vertex_count", 1000000, nullptr},
        {"indices without an index format", "array_index_data", stray_indices, nullptr},
        {"unknown primitive", "primitive", 7, nullptr},
        {"no vertex bit", "format", 0, nullptr},
    };
    for (const Case &c : cases) {
        // A Dictionary is shared by reference, so without the copy one case's damage would carry
        // over into the next.
        Dictionary d = good.duplicate();
        if (c.value.get_type() == Variant::NIL) {
            d.erase(c.key);
        } else {
            d[c.key] = c.value;
        }
        Ref<ArrayMesh> mesh;
        mesh.instance();
        ReportCounter reports;
        // Starts as true, so the check below passes only if the setter itself marks the value as
        // refused.
        bool valid = true;
        mesh->set("surfaces/0", d, &valid);
        EXPECT_FALSE(valid) << c.what;
        ASSERT_GE(reports.count(), 1) << c.what;
        if (c.error) {
            EXPECT_EQ(reports.error(0), c.error) << c.what;
        }
        EXPECT_EQ(mesh->get_surface_count(), 0) << c.what;
        // A surface left on the server alone would put the two lists out of step.
        EXPECT_EQ(VisualServer::get_singleton()->mesh_get_surface_count(mesh->get_rid()), 0) << c.what;
    }

    Ref<ArrayMesh> mesh;
    mesh.instance();
    bool valid = true;
    // The number in the path has to equal the current surface count: 1 is refused on an empty
    // mesh, 0 is taken.
    mesh->set("surfaces/1", good, &valid); // surfaces come in order
    EXPECT_FALSE(valid);
    mesh->set("surfaces/0", good, &valid);
    EXPECT_TRUE(valid);
    EXPECT_EQ(mesh->get_surface_count(), 1);
    EXPECT_EQ(mesh->get_aabb(), AABB(good.get("aabb", Variant()))); // the stored bounds, as the server gave them
}

class ArrayMeshFilesTest : public ResourceFilesTest {};

TEST_F(ArrayMeshFilesTest, SurfacesRoundTripByteForByteInBothFormats) {
    Ref<ArrayMesh> mesh;
    mesh.instance();
    mesh->add_blend_shape("Open");
    Array arrays = triangle_arrays();
    arrays[Mesh::ARRAY_NORMAL] = points({Vector3(0, 0, 1), Vector3(0, 0, 1), Vector3(0, 0, 1)});
    PoolVector<int> indices;
    indices.push_back(0);
    // The order 0, 2, 1 differs from the vertex order, so an index array that got lost or rebuilt
    // would be noticed.
    indices.push_back(2);
    indices.push_back(1);
    arrays[Mesh::ARRAY_INDEX] = indices;
    Array blend;
    Array shape = triangle_arrays(0.25f);
    // Blend arrays need the same kinds of data as the base surface, indices aside, so the normals
    // are added here too.
    shape[Mesh::ARRAY_NORMAL] = arrays[Mesh::ARRAY_NORMAL];
    ASSERT_EQ(blend.push_back(shape), OK);
    // Both surfaces use the default compression, unlike those from mesh_with_triangles, so packed
    // formats go through the files as well.
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, blend);
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_LINES,
                                  arrays_with_vertices(points({Vector3(-1, -1, -1), Vector3(4, 4, 4)})));
    Ref<SpatialMaterial> material;
    material.instance();
    mesh->surface_set_material(0, material);
    mesh->surface_set_name(1, "edges");
    // Larger than the surfaces on purpose: the custom box is stored apart from the computed
    // bounds, and both are compared after loading.
    mesh->set_custom_aabb(AABB(Vector3(-5, -5, -5), Vector3(10, 10, 10)));
    ASSERT_EQ(mesh->get_surface_count(), 2);

    // Once as a text file and once as a binary one.
    for (const char *name : {"mesh.tres", "mesh.res"}) {
        Ref<ArrayMesh> loaded(round_trip(mesh, name));
        ASSERT_TRUE(loaded.is_valid()) << name;
        ASSERT_EQ(loaded->get_surface_count(), 2) << name;
        EXPECT_EQ(loaded->get_blend_shape_name(0), "Open");
        // Compared with the saved mesh, not with the input coordinates, because the surfaces were
        // added with compression.
        EXPECT_EQ(loaded->get_aabb(), mesh->get_aabb());
        EXPECT_EQ(loaded->get_custom_aabb(), mesh->get_custom_aabb());
        EXPECT_EQ(loaded->surface_get_name(1), "edges");
        // Loading makes a new material object, so its type is checked rather than its identity.
        EXPECT_TRUE(Ref<SpatialMaterial>(loaded->surface_get_material(0)).is_valid());
        EXPECT_EQ(loaded->surface_get_array_index_len(0), 3);
        EXPECT_EQ(loaded->surface_get_format(0), mesh->surface_get_format(0));
        const Array back = loaded->surface_get_arrays(0);
        ASSERT_EQ(back.size(), int(Mesh::ARRAY_MAX));
        EXPECT_EQ(back[Mesh::ARRAY_INDEX], arrays[Mesh::ARRAY_INDEX]);
    }
    SpatialMaterial::flush_dirty_materials();
}

// A triangle facing +z with normals and UVs, so tangents can be made for it.
Array textured_triangle(float p_offset) {
    Array arrays = triangle_arrays(p_offset);
    PoolVector<Vector3> normals;
    PoolVector<Vector2> uvs;
    for (int i = 0; i < 3; i++) {
        normals.push_back(Vector3(0, 0, 1));
    }
    // u grows with x and v falls as y grows: (0,0) maps to (0,1), (1,0) to (1,1) and (0,1) to
    // (0,0). Tangents follow the direction of u across the triangle, so the three UVs must not lie
    // on one line.
    uvs.push_back(Vector2(0, 1));
    uvs.push_back(Vector2(1, 1));
    uvs.push_back(Vector2(0, 0));
    arrays[Mesh::ARRAY_NORMAL] = normals;
    arrays[Mesh::ARRAY_TEX_UV] = uvs;
    return arrays;
}

TEST(ArrayMeshTest, RegenNormalmapsGivesEverySurfaceTangentsInItsPlace) {
    Ref<ArrayMesh> mesh;
    mesh.instance();
    mesh->regen_normalmaps(); // no surfaces: nothing to do
    EXPECT_EQ(mesh->get_surface_count(), 0);
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, textured_triangle(0), Array(), 0);
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, textured_triangle(5), Array(), 0);
    Ref<SpatialMaterial> material;
    material.instance();
    // Given to the second surface alone, so a material that ends up on the wrong index is noticed.
    mesh->surface_set_material(1, material);
    mesh->regen_normalmaps();
    ASSERT_EQ(mesh->get_surface_count(), 2);
    for (int i = 0; i < 2; i++) {
        // The source triangles have no tangents, so this bit can only come from the rebuild.
        EXPECT_TRUE(mesh->surface_get_format(i) & Mesh::ARRAY_FORMAT_TANGENT) << i;
    }
    const PoolVector<Vector3> second = mesh->surface_get_arrays(1)[Mesh::ARRAY_VERTEX];
    EXPECT_EQ(second[0], Vector3(5, 0, 0)); // the surfaces keep their order
    EXPECT_EQ(mesh->surface_get_material(1), Ref<Material>(material));
    SpatialMaterial::flush_dirty_materials();
}

TEST(ArrayMeshTest, RegenNormalmapsLosesNoSurfaceThatCannotBeRebuilt) {
    // A stored surface whose index bytes name a vertex it does not have: it reads back, but the
    // server refuses it when it is committed again.
    Ref<ArrayMesh> source;
    source.instance();
    Array indexed = textured_triangle(0);
    PoolVector<int> indices;
    for (int i : {0, 1, 2}) {
        indices.push_back(i);
    }
    indexed[Mesh::ARRAY_INDEX] = indices;
    source->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, indexed, Array(), 0);
    Dictionary stored = source->get("surfaces/0");
    PoolVector<uint8_t> index_bytes = stored["array_index_data"];
    ASSERT_EQ(index_bytes.size(), 6); // three 16-bit indices
    // Byte 4 is the low byte of the third index and byte 5 stays 0, so the value goes from 2 to
    // 200 while the vertices run from 0 to 2.
    index_bytes.set(4, 200);          // the third names vertex 200
    // set changed the local copy of the pool, so it has to be written back into the dictionary.
    stored["array_index_data"] = index_bytes;

    Ref<ArrayMesh> mesh;
    mesh.instance();
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, textured_triangle(5), Array(), 0);
    // The buffer sizes still match the counts, so the stored surface is accepted. It comes after a
    // good surface, which means the failure arises when surface 0 could already have been rebuilt.
    mesh->set("surfaces/1", stored);
    ASSERT_EQ(mesh->get_surface_count(), 2);
    // Taken before the call, as neither surface may change when one of them fails.
    const uint32_t formats[2] = {mesh->surface_get_format(0), mesh->surface_get_format(1)};

    ReportCounter reports;
    mesh->regen_normalmaps();
    EXPECT_GE(reports.count(), 1);
    EXPECT_EQ(reports.last().message, "Surface 1 could not be rebuilt with tangents; the mesh is left as it was.");
    // All or nothing: surface 0 could have been given tangents, but it too keeps its old format.
    ASSERT_EQ(mesh->get_surface_count(), 2);
    EXPECT_EQ(mesh->surface_get_format(0), formats[0]);
    EXPECT_EQ(mesh->surface_get_format(1), formats[1]);
    EXPECT_EQ(mesh->surface_get_array_index_len(1), 3);
}

TEST(ArrayMeshTest, ConvexShapesTakeEverySurfacesVerticesOrTheirHull) {
    Ref<CubeMesh> cube;
    cube.instance();
    Ref<ArrayMesh> mesh;
    mesh.instance();
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, cube->get_mesh_arrays(), Array(), 0);
    // Counted from the cube's own arrays, so the test does not depend on how the cube divides its
    // faces.
    const int raw_count = PoolVector<Vector3>(cube->get_mesh_arrays()[Mesh::ARRAY_VERTEX]).size();

    // With cleaning and simplifying both off, the vertices go into the shape as they are, repeated
    // corners included.
    Ref<ConvexPolygonShape> raw = mesh->create_convex_shape(false, false);
    ASSERT_TRUE(raw.is_valid());
    EXPECT_EQ(raw->get_points().size(), raw_count);
    // The Variant returned by call holds a reference until the end of the full expression, by
    // which time the Ref has its own. Keeping the bare pointer across two statements could leave
    // it pointing at a freed shape.
    Ref<ConvexPolygonShape> hull(Object::cast_to<ConvexPolygonShape>(mesh->call("create_convex_shape").operator Object *())); // clean by default
    ASSERT_TRUE(hull.is_valid());
    // The hull merges the copies of each corner that belong to different faces, leaving the cube's
    // eight.
    EXPECT_EQ(hull->get_points().size(), 8);

    // Without a decomposition function, simplifying falls back to the hull, with two reports.
    ReportCounter reports;
    Ref<ConvexPolygonShape> simplified = mesh->create_convex_shape(true, true);
    // The first report is the missing function, the second the fallback; a usable shape is
    // returned all the same.
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"!convex_decomposition_function\" is true. Returned: Vector<Ref<Shape>>()");
    EXPECT_EQ(reports.error(1), "Convex shape simplification failed, falling back to simpler process.");
    EXPECT_EQ(simplified->get_points().size(), 8);

    Ref<ArrayMesh> empty;
    empty.instance();
    Ref<ConvexPolygonShape> none = empty->create_convex_shape(false, false);
    // An empty mesh still gives a shape, with no points, whereas create_trimesh_shape returns null
    // for it.
    ASSERT_TRUE(none.is_valid());
    EXPECT_EQ(none->get_points().size(), 0);
}

TEST(ArrayMeshTest, AnOutlineIsTheShellPushedOutAlongSharedCornerNormals) {
    // The cube's faces have their own vertices; a corner's three copies share one normal entry,
    // the mean of three face normals: every corner moves by margin / sqrt(3) on each axis.
    Ref<CubeMesh> cube;
    cube.instance();
    const Array source = cube->get_mesh_arrays();
    Ref<Mesh> outline = cube->create_outline(0.5f);
    ASSERT_TRUE(outline.is_valid());
    ASSERT_EQ(outline->get_surface_count(), 1);
    const Array shell = outline->surface_get_arrays(0);
    const PoolVector<Vector3> moved = shell[Mesh::ARRAY_VERTEX];
    const PoolVector<Vector3> original = source[Mesh::ARRAY_VERTEX];
    ASSERT_EQ(moved.size(), original.size());
    // Moving a corner out can be written as a scale because its coordinates are 1 or -1: 0.5 /
    // sqrt(3) is about 0.289, so 1 becomes about 1.289 on each axis.
    const float out = 1.0f + 0.5f / Math::sqrt(3.0f);
    for (int i = 0; i < moved.size(); i++) {
        EXPECT_TRUE(moved[i].is_equal_approx(original[i] * out)) << i;
    }
    // Each triangle is wound the other way.
    const PoolVector<int> before = source[Mesh::ARRAY_INDEX];
    const PoolVector<int> after = shell[Mesh::ARRAY_INDEX];
    ASSERT_EQ(after.size(), before.size());
    // The first corner stays and the other two change places: (a, b, c) becomes (a, c, b), which
    // turns the face round without moving it.
    EXPECT_EQ(after[0], before[0]);
    EXPECT_EQ(after[1], before[2]);
    EXPECT_EQ(after[2], before[1]);

    // Only a triangle surface 0 seeds the outline.
    Ref<ArrayMesh> lines;
    lines.instance();
    lines->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, triangle_arrays(), Array(), 0);
    // Triangles in surface 1 do not help: with lines in surface 0 the seed arrays stay empty, and
    // the size check refuses them.
    lines->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, triangle_arrays(), Array(), 0);
    ReportCounter reports;
    EXPECT_TRUE(lines->create_outline(1).is_null());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"arrays.size() != ARRAY_MAX\" is true. Returned: Ref<ArrayMesh>()");
}

TEST(ArrayMeshTest, BindingsCarryTheirDefaultsFlagsAndConstants) {
    for (const char *name : {"create_convex_shape", "create_outline", "regen_normalmaps", "get_faces",
                             "generate_triangle_mesh", "lightmap_unwrap", "surface_get_name"}) {
        EXPECT_TRUE(ClassDB::has_method("ArrayMesh", name)) << name;
    }
    MethodBind *convex = ClassDB::get_method("ArrayMesh", "create_convex_shape");
    ASSERT_NE(convex, nullptr);
    // Both arguments have defaults, which is what lets a script call the method with none, as the
    // hull test does.
    EXPECT_EQ(convex->get_default_argument_count(), 2);
    for (const char *tool : {"regen_normalmaps", "lightmap_unwrap"}) {
        MethodBind *bind = ClassDB::get_method("ArrayMesh", tool);
        ASSERT_NE(bind, nullptr) << tool;
        // These two are marked as editor methods on top of the default flags.
        EXPECT_EQ(bind->get_hint_flags(), uint32_t(METHOD_FLAGS_DEFAULT | METHOD_FLAG_EDITOR)) << tool;
    }
    // Asked for under ArrayMesh, since scripts may name the constants through that class.
    EXPECT_EQ(ClassDB::get_integer_constant("ArrayMesh", "NO_INDEX_ARRAY"), -1);
    EXPECT_EQ(ClassDB::get_integer_constant("ArrayMesh", "ARRAY_WEIGHTS_SIZE"), 4);
    EXPECT_EQ(ClassDB::get_integer_constant("ArrayMesh", "ARRAY_FORMAT_INDEX"), 256);
}

} // namespace
