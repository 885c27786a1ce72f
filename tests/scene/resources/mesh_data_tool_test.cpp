/*
 * Loads small flat meshes into a MeshDataTool and checks its vertex, edge and face records against
 * values worked out by hand, then edits, commits and clears them. quad_mesh builds the source
 * surfaces, list turns engine vectors into ones gtest can compare, and a ReportCounter picks up
 * the errors of refused calls. Every test makes its own tool, so no records pass between tests.
 */
#include "scene/resources/mesh_data_tool.h"

#include <gtest/gtest.h>

#include "tests/test_utils/report_counter.h"

namespace {

// Four vertices of the z = 0 plane, optionally indexed; uncompressed so they read back exactly.
Ref<ArrayMesh> quad_mesh(std::initializer_list<int> p_indices, int p_vertices = 4) {
    // The array needs exactly ARRAY_MAX slots or the mesh refuses the surface; slots left nil mean
    // the surface has no such data.
    Array arrays;
    EXPECT_EQ(arrays.resize(Mesh::ARRAY_MAX), OK);
    PoolVector<Vector3> vertices;
    // The first four corners are the unit square; read in threes, all six give the triangles 0-1-2
    // and 3-4-5. p_vertices must stay within 0 to 6, or the loop reads past the table.
    const Vector3 corners[6] = {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0),
                                Vector3(1, 1, 0), Vector3(2, 0, 0), Vector3(2, 1, 0)};
    for (int i = 0; i < p_vertices; i++) {
        vertices.push_back(corners[i]);
    }
    arrays[Mesh::ARRAY_VERTEX] = vertices;
    if (p_indices.size()) {
        PoolVector<int> indices;
        for (int i : p_indices) {
            indices.push_back(i);
        }
        arrays[Mesh::ARRAY_INDEX] = indices;
    }
    Ref<ArrayMesh> mesh;
    mesh.instance();
    mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), 0);
    return mesh;
}

std::vector<int> list(const Vector<int> &p_values) {
    return std::vector<int>(p_values.ptr(), p_values.ptr() + p_values.size());
}

TEST(MeshDataToolTest, LoadingBuildsEdgesInOrderOfFirstUseWithTheirAdjacency) {
    Ref<MeshDataTool> mdt;
    mdt.instance();
    ASSERT_EQ(mdt->create_from_surface(quad_mesh({0, 1, 2, 2, 1, 3}), 0), OK);
    EXPECT_EQ(mdt->get_vertex_count(), 4);
    EXPECT_EQ(mdt->get_face_count(), 2);
    ASSERT_EQ(mdt->get_edge_count(), 5);
    // Face 0 walks 0-1, 1-2, 2-0 and creates edges 0 to 2. Face 1 walks 2-1, which is edge 1
    // again, then adds 1-3 and 3-2 as edges 3 and 4. Ends are stored smaller vertex first, so 2-0
    // reads back as {0, 2}.
    const int ends[5][2] = {{0, 1}, {1, 2}, {0, 2}, {1, 3}, {2, 3}};
    for (int e = 0; e < 5; e++) {
        EXPECT_EQ(mdt->get_edge_vertex(e, 0), ends[e][0]) << e;
        EXPECT_EQ(mdt->get_edge_vertex(e, 1), ends[e][1]) << e;
    }
    EXPECT_EQ(list(mdt->get_edge_faces(1)), (std::vector<int>{0, 1}));
    // Face 1 has corners 2, 1, 3, so its edges run 2-1, 1-3, 3-2.
    EXPECT_EQ(mdt->get_face_edge(1, 0), 1);
    EXPECT_EQ(mdt->get_face_edge(1, 1), 3);
    EXPECT_EQ(mdt->get_face_edge(1, 2), 4);
    EXPECT_EQ(mdt->get_face_vertex(1, 2), 3);
    EXPECT_EQ(list(mdt->get_vertex_edges(2)), (std::vector<int>{1, 2, 4}));
    EXPECT_EQ(list(mdt->get_vertex_faces(1)), (std::vector<int>{0, 1}));
    EXPECT_EQ(mdt->get_format() & Mesh::ARRAY_FORMAT_INDEX, int(Mesh::ARRAY_FORMAT_INDEX));

    // (p0 - p2) x (p0 - p1) for face 0: (0,-1,0) x (-1,0,0) = (0,0,-1).
    EXPECT_EQ(mdt->get_face_normal(0), Vector3(0, 0, -1));

    // Without indices the vertices are read in threes.
    ASSERT_EQ(mdt->create_from_surface(quad_mesh({}, 6), 0), OK);
    // The quad's records were still loaded, so these counts also show that a load replaces them:
    // adding would give 4 faces. The two triangles share no vertex index, hence 3 + 3 edges.
    EXPECT_EQ(mdt->get_face_count(), 2);
    EXPECT_EQ(mdt->get_edge_count(), 6);
    EXPECT_EQ(mdt->get_face_vertex(1, 0), 3);
}

TEST(MeshDataToolTest, ARefusedLoadKeepsThePreviousRecords) {
    Ref<MeshDataTool> mdt;
    mdt.instance();
    ASSERT_EQ(mdt->create_from_surface(quad_mesh({0, 1, 2}), 0), OK);
    // The meta value marks the loaded records; a load that cleared them before its checks would
    // lose it.
    mdt->set_vertex_meta(0, "kept");

    Ref<ArrayMesh> lines;
    lines.instance();
    Array arrays;
    ASSERT_EQ(arrays.resize(Mesh::ARRAY_MAX), OK);
    PoolVector<Vector3> two;
    two.push_back(Vector3());
    two.push_back(Vector3(1, 0, 0));
    arrays[Mesh::ARRAY_VERTEX] = two;
    lines->add_surface_from_arrays(Mesh::PRIMITIVE_LINES, arrays, Array(), 0);

    struct Case {
        Ref<ArrayMesh> mesh;
        const char *error;
    };
    // The last mesh is a valid surface of four vertices without indices, but 4 % 3 leaves 1, so it
    // cannot be cut into triangles.
    const Case cases[] = {
        {Ref<ArrayMesh>(), "Condition \"p_mesh.is_null()\" is true. Returned: ERR_INVALID_PARAMETER"},
        {lines, "Condition \"p_mesh->surface_get_primitive_type(p_surface) != Mesh::PRIMITIVE_TRIANGLES\" is true. "
                "Returned: ERR_INVALID_PARAMETER"},
        {quad_mesh({}, 4), "Condition \"icount % 3\" is true. Returned: ERR_INVALID_PARAMETER"},
    };
    for (const Case &c : cases) {
        ReportCounter reports;
        // A mesh that had failed to build would be refused for another reason, so its one surface
        // is confirmed first.
        ASSERT_TRUE(c.mesh.is_null() || c.mesh->get_surface_count() == 1);
        EXPECT_EQ(mdt->create_from_surface(c.mesh, 0), ERR_INVALID_PARAMETER) << c.error;
        ASSERT_EQ(reports.count(), 1) << c.error;
        EXPECT_EQ(reports.error(0), c.error);
        // Vertex 3 belongs to no face but is still loaded and counted.
        EXPECT_EQ(mdt->get_vertex_count(), 4);
        EXPECT_EQ(mdt->get_face_count(), 1);
        EXPECT_EQ(mdt->get_vertex_meta(0), Variant("kept"));
    }
}

TEST(MeshDataToolTest, AccessorsCheckTheirIndicesAndSettersAddTheirFormatBit) {
    Ref<MeshDataTool> mdt;
    mdt.instance();
    EXPECT_EQ(mdt->get_format(), 0);
    {
        ReportCounter reports;
        EXPECT_EQ(mdt->get_vertex_color(0), Color(0, 0, 0, 1));
        EXPECT_EQ(mdt->get_vertex(-1), Vector3());
        EXPECT_EQ(mdt->get_face_normal(0), Vector3());
        ASSERT_EQ(reports.count(), 3);
        EXPECT_EQ(reports.error(0), "Index p_idx = 0 is out of bounds (vertices.size() = 0).");
        EXPECT_EQ(reports.error(2), "Index p_face = 0 is out of bounds (faces.size() = 0).");
    }
    ASSERT_EQ(mdt->create_from_surface(quad_mesh({0, 1, 2}), 0), OK);
    // Later checks compare with the loaded format, since loading already sets bits of its own.
    const int loaded = mdt->get_format();
    EXPECT_FALSE(loaded & Mesh::ARRAY_FORMAT_NORMAL);
    mdt->set_vertex(0, Vector3(5, 5, 5));
    mdt->set_vertex_meta(1, 3);
    EXPECT_EQ(mdt->get_format(), loaded);
    mdt->set_vertex_normal(0, Vector3(0, 0, 1));
    EXPECT_EQ(mdt->get_format(), loaded | Mesh::ARRAY_FORMAT_NORMAL);

    ReportCounter reports;
    Vector<int> three;
    three.push_back(1);
    three.push_back(2);
    three.push_back(3);
    // Bones come in fours; a list of three is dropped whole, so neither the values nor the format
    // bit change.
    mdt->set_vertex_bones(0, three);
    // An edge has ends 0 and 1, a face corners and edges 0 to 2; other slots report and return -1,
    // which is no valid index.
    EXPECT_EQ(mdt->get_edge_vertex(0, 2), -1);
    EXPECT_EQ(mdt->get_edge_vertex(0, -1), -1);
    EXPECT_EQ(mdt->get_face_vertex(0, 3), -1);
    EXPECT_EQ(mdt->get_face_edge(0, 3), -1);
    ASSERT_EQ(reports.count(), 5);
    EXPECT_EQ(reports.error(0), "Condition \"p_bones.size() != 4\" is true.");
    EXPECT_EQ(reports.error(1), "Index p_vertex = 2 is out of bounds (2 = 2).");
    EXPECT_EQ(reports.error(3), "Index p_vertex = 3 is out of bounds (3 = 3).");
    EXPECT_TRUE(mdt->get_vertex_bones(0).empty());
    EXPECT_FALSE(mdt->get_format() & Mesh::ARRAY_FORMAT_BONES);

    // Corners on one line: no normal.
    mdt->set_vertex(2, Vector3(2, 0, 0));
    // Vertex 0 was moved to (5, 5, 5) above and has to come back onto the x axis. The corners are
    // then at x = 0, 1, 2, and (-2,0,0) x (-1,0,0) is zero.
    mdt->set_vertex(0, Vector3(0, 0, 0));
    EXPECT_EQ(mdt->get_face_normal(0), Vector3());
}

TEST(MeshDataToolTest, CommittingAddsAnIndexedSurfaceWithTheToolsMaterial) {
    Ref<MeshDataTool> mdt;
    mdt.instance();
    ASSERT_EQ(mdt->create_from_surface(quad_mesh({}, 6), 0), OK);
    mdt->set_vertex(5, Vector3(9, 9, 9));
    mdt->set_vertex_color(0, Color(1, 0, 0, 1));
    Ref<SpatialMaterial> material;
    material.instance();
    mdt->set_material(material);

    Ref<ArrayMesh> target;
    target.instance();
    ASSERT_EQ(mdt->commit_to_surface(target), OK);
    // Committing appends a surface and leaves the tool's records in place, so a second commit
    // gives a second surface.
    ASSERT_EQ(mdt->commit_to_surface(target), OK);
    ASSERT_EQ(target->get_surface_count(), 2);
    EXPECT_EQ(target->surface_get_material(1), Ref<Material>(material));
    const Array arrays = target->surface_get_arrays(0);
    const PoolVector<int> indices = arrays[Mesh::ARRAY_INDEX];
    // The source had no indices, yet the commit writes one for each face corner: 2 faces x 3.
    ASSERT_EQ(indices.size(), 6);
    EXPECT_EQ(indices[4], 4);
    const PoolVector<Vector3> vertices = arrays[Mesh::ARRAY_VERTEX];
    EXPECT_EQ(vertices[5], Vector3(9, 9, 9));
    // Colouring vertex 0 set the format bit, and the array then covers all six vertices; normals
    // were not set, so their slot stays nil.
    EXPECT_EQ(PoolVector<Color>(arrays[Mesh::ARRAY_COLOR]).size(), 6);
    EXPECT_EQ(arrays[Mesh::ARRAY_NORMAL].get_type(), Variant::NIL);

    ReportCounter reports;
    EXPECT_EQ(mdt->commit_to_surface(Ref<ArrayMesh>()), ERR_INVALID_PARAMETER);
    EXPECT_EQ(reports.count(), 1);
    SpatialMaterial::flush_dirty_materials();
}

TEST(MeshDataToolTest, IsCreatedByNameAndClearsItsRecords) {
    Object *made = ClassDB::instance("MeshDataTool");
    ASSERT_NE(made, nullptr);
    // ClassDB hands back a bare object; the Ref takes ownership and frees it at the end of the
    // test.
    Ref<MeshDataTool> mdt(Object::cast_to<MeshDataTool>(made));
    EXPECT_EQ(ClassDB::get_parent_class("MeshDataTool"), StringName("Reference"));
    ASSERT_EQ(mdt->create_from_surface(quad_mesh({0, 1, 2}), 0), OK);
    mdt->clear();
    EXPECT_EQ(mdt->get_vertex_count(), 0);
    EXPECT_EQ(mdt->get_edge_count(), 0);
    EXPECT_EQ(mdt->get_face_count(), 0);
    EXPECT_EQ(mdt->get_format(), 0);
    EXPECT_TRUE(mdt->get_material().is_null());
}

} // namespace
