#include "scene/resources/primitive_meshes.h"

#include <gtest/gtest.h>

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A generator of one quad (two indexed triangles facing +z), counting its builds; its size is a
// generation parameter. With no_vertices it yields nothing.
class TestQuadMesh : public PrimitiveMesh {
    VXCLASS(TestQuadMesh, PrimitiveMesh);

public:
    static inline int builds = 0;
    float size = 1;
    bool no_vertices = false;

    void set_size(float p_size) {
        size = p_size;
        _request_update();
    }

protected:
    void _create_mesh_array(Array &p_arr) const override {
        builds++;
        if (no_vertices) {
            return;
        }
        PoolVector<Vector3> vertices;
        PoolVector<Vector3> normals;
        PoolVector<int> indices;
        const Vector3 corners[4] = {Vector3(0, 0, 0), Vector3(size, 0, 0), Vector3(size, size, 0), Vector3(0, size, 0)};
        for (const Vector3 &c : corners) {
            vertices.push_back(c);
            normals.push_back(Vector3(0, 0, 1));
        }
        for (int i : {0, 2, 1, 0, 3, 2}) {
            indices.push_back(i);
        }
        p_arr[Mesh::ARRAY_VERTEX] = vertices;
        p_arr[Mesh::ARRAY_NORMAL] = normals;
        p_arr[Mesh::ARRAY_INDEX] = indices;
    }
};

Ref<TestQuadMesh> make_quad() {
    Ref<TestQuadMesh> quad;
    quad.instance();
    TestQuadMesh::builds = 0;
    return quad;
}

TEST(PrimitiveMeshTest, NothingIsBuiltUntilTheFirstQueryAndThenEverySetRebuilds) {
    Ref<TestQuadMesh> quad = make_quad();
    quad->set_size(2);
    quad->set_size(3);
    EXPECT_EQ(TestQuadMesh::builds, 0);
    EXPECT_EQ(quad->get_surface_count(), 1);
    EXPECT_EQ(TestQuadMesh::builds, 1);
    EXPECT_EQ(quad->get_aabb(), AABB(Vector3(0, 0, 0), Vector3(3, 3, 0)));
    EXPECT_EQ(quad->surface_get_array_len(0), 4);
    EXPECT_EQ(quad->surface_get_array_index_len(0), 6);
    EXPECT_EQ(TestQuadMesh::builds, 1);

    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(quad.ptr(), "changed", "changed");
    event_log().clear();
    quad->set_size(3);
    quad->set_size(5);
    EXPECT_EQ(TestQuadMesh::builds, 3);
    EXPECT_EQ(event_log().events.size(), 2u);
    // The server holds the latest build as surface 0 alone.
    EXPECT_EQ(VisualServer::get_singleton()->mesh_get_surface_count(quad->get_rid()), 1);
    const PoolVector<Vector3> vertices = quad->get_mesh_arrays()[Mesh::ARRAY_VERTEX];
    ASSERT_EQ(vertices.size(), 4);
    EXPECT_EQ(vertices[2], Vector3(5, 5, 0));
    memdelete(logger);
}

TEST(PrimitiveMeshTest, OneSurfaceAnswersAndOtherIndicesAreRefused) {
    Ref<TestQuadMesh> quad = make_quad();
    ReportCounter reports;
    EXPECT_EQ(quad->surface_get_array_len(1), -1);
    EXPECT_EQ(quad->surface_get_array_len(-1), -1);
    EXPECT_EQ(quad->surface_get_format(1), 0u);
    ASSERT_EQ(reports.count(), 3);
    EXPECT_EQ(reports.error(0), "Index p_idx = 1 is out of bounds (1 = 1).");
    EXPECT_EQ(TestQuadMesh::builds, 0); // refused queries build nothing
    EXPECT_EQ(quad->surface_get_primitive_type(7), Mesh::PRIMITIVE_TRIANGLES);
    EXPECT_EQ(quad->get_blend_shape_count(), 0);
    EXPECT_TRUE(quad->surface_get_blend_shape_arrays(0).empty());
    quad->set_custom_aabb(AABB(Vector3(-9, -9, -9), Vector3(1, 1, 1)));
    EXPECT_EQ(quad->get_aabb(), AABB(Vector3(0, 0, 0), Vector3(1, 1, 0)));
    EXPECT_EQ(quad->get_faces().size(), 6);
}

TEST(PrimitiveMeshTest, FlippedFacesTurnNormalsAndWinding) {
    Ref<TestQuadMesh> quad = make_quad();
    quad->set_flip_faces(true);
    const Array arrays = quad->get_mesh_arrays();
    ASSERT_EQ(arrays.size(), int(Mesh::ARRAY_MAX));
    const PoolVector<Vector3> normals = arrays[Mesh::ARRAY_NORMAL];
    const PoolVector<int> indices = arrays[Mesh::ARRAY_INDEX];
    ASSERT_EQ(indices.size(), 6);
    EXPECT_EQ(normals[0], Vector3(0, 0, -1));
    EXPECT_EQ(indices[0], 2);
    EXPECT_EQ(indices[1], 0);
    EXPECT_EQ(indices[2], 1);
    EXPECT_EQ(indices[3], 3);
}

TEST(PrimitiveMeshTest, MaterialsWaitForTheFirstBuildAndCustomBoundsDoNot) {
    Ref<TestQuadMesh> quad = make_quad();
    SignalLogger *logger = memnew(SignalLogger);
    logger->watch(quad.ptr(), "changed", "changed");
    event_log().clear();
    Ref<SpatialMaterial> material;
    material.instance();
    quad->set_material(material);
    EXPECT_EQ(event_log().events.size(), 0u);
    quad->set_custom_aabb(AABB(Vector3(), Vector3(1, 1, 1)));
    EXPECT_EQ(event_log().events.size(), 1u);
    EXPECT_EQ(TestQuadMesh::builds, 0);

    (void)quad->get_rid(); // builds: "changed" once
    event_log().clear();
    quad->set_material(Ref<Material>());
    EXPECT_EQ(event_log().events.size(), 1u);
    EXPECT_EQ(TestQuadMesh::builds, 1); // no rebuild
    memdelete(logger);
    SpatialMaterial::flush_dirty_materials();
}

TEST(PrimitiveMeshTest, AGeneratorWithoutVerticesIsReportedEachTime) {
    Ref<TestQuadMesh> quad = make_quad();
    quad->no_vertices = true;
    ReportCounter reports;
    EXPECT_EQ(quad->get_aabb(), AABB());
    (void)quad->get_surface_count();
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"pc == 0\" is true.");
}

} // namespace
