#include "scene/3d/gi_probe.h"

#include <cmath>

#include <gtest/gtest.h>

#include "core/object/message_queue.h"
#include "modules/csg/csg_shape.h"
#include "modules/csg/register_types.h"
#include "scene/3d/mesh_instance.h"
#include "scene/3d/multimesh_instance.h"
#include "scene/resources/multimesh.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

class GIProbeTest : public SceneTreeTest {};

TEST_F(GIProbeTest, SubdivOutsideTheFourSizesIsRefused) {
    GIProbe *probe = memnew(GIProbe);
    probe->set_subdiv(GIProbe::SUBDIV_512);
    ReportCounter reports;
    probe->set_subdiv(GIProbe::Subdiv(4));
    probe->set_subdiv(GIProbe::Subdiv(-1));
    EXPECT_EQ(probe->get_subdiv(), GIProbe::SUBDIV_512);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Index p_subdiv = 4 is out of bounds (SUBDIV_MAX = 4).");
    EXPECT_EQ(reports.error(1), "Index p_subdiv = -1 is out of bounds (SUBDIV_MAX = 4).");
    memdelete(probe);
}

// The bake divides energies by the range: a range below 1 is refused wherever it can be set.
TEST_F(GIProbeTest, DynamicRangeBelowOneIsRefused) {
    GIProbe *probe = memnew(GIProbe);
    ReportCounter reports;
    probe->set("dynamic_range", 0);
    probe->set_dynamic_range(-3);
    EXPECT_EQ(probe->get_dynamic_range(), 4);
    probe->set_dynamic_range(1);
    EXPECT_EQ(probe->get_dynamic_range(), 1);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Condition \"p_range < 1\" is true.");

    Ref<GIProbeData> data;
    data.instance();
    reports.clear();
    data->set_dynamic_range(0);
    VisualServer::get_singleton()->gi_probe_set_dynamic_range(data->get_rid(), -1);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(1), "Condition \"p_range < 1\" is true.");
    memdelete(probe);
}

TEST_F(GIProbeTest, BoxAndAttachedData) {
    GIProbe *probe = memnew(GIProbe);
    probe->set_extents(Vector3(1, 2, 3));
    EXPECT_EQ(probe->get_aabb(), AABB(Vector3(-1, -2, -3), Vector3(2, 4, 6)));
    EXPECT_EQ(probe->get_faces(VisualInstance::FACES_SOLID).size(), 0);

    Ref<GIProbeData> data;
    data.instance();
    probe->set("data", Variant(data.ptr()));
    EXPECT_EQ(probe->get_probe_data(), data);
    EXPECT_EQ(probe->get_base(), RID()); // the data's probe is set on the server directly
    probe->set_energy(3.0f); // forwarded to the data's probe; the node keeps its own copy
    EXPECT_FLOAT_EQ(probe->get_energy(), 3.0f);
    probe->set_probe_data(Ref<GIProbeData>());
    EXPECT_TRUE(probe->get_probe_data().is_null());
    memdelete(probe);
}

TEST_F(GIProbeTest, BakeNeedsANodeToStartFrom) {
    GIProbe *probe = memnew(GIProbe);
    ReportCounter reports;
    probe->bake();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Parameter \"p_from_node\" is null.");
    EXPECT_TRUE(probe->get_probe_data().is_null());
    memdelete(probe);
}

// The cell grid is fitted by halving the longest axis down to the others; an empty axis (or a
// NaN one) would never end that, so such a box is refused before anything is baked.
TEST_F(GIProbeTest, BakeRefusesABoxWithAnEmptyAxis) {
    const Vector3 boxes[] = {Vector3(0, 10, 10), Vector3(10, -1, 10), Vector3(10, 10, NAN)};
    for (const Vector3 &extents : boxes) {
        SCOPED_TRACE(text(String(extents)));
        Spatial *parent = memnew(Spatial);
        GIProbe *probe = memnew(GIProbe);
        parent->add_child(probe);
        probe->set_extents(extents);
        ReportCounter reports;
        probe->call("bake"); // through the binding and its default arguments
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().message, "GI probe extents must be greater than zero on every axis.");
        EXPECT_TRUE(probe->get_probe_data().is_null());
        memdelete(parent);
    }
}

// A probe of extents 1 at 64 cells a side (leaves 1/32 long) and one small triangle inside the
// leaf at cell (32, 32, 32), whose box is [0, 1/32]^3 in the probe's space.
class GIProbeBakeTest : public SceneTreeTest {
protected:
    Spatial *parent = nullptr;
    GIProbe *probe = nullptr;
    MeshInstance *mesh_instance = nullptr;

    static Ref<ArrayMesh> triangle(const Vector3 &p_offset) {
        const float u = 1.0f / 256;
        PoolVector<Vector3> points;
        for (const Vector3 &v : {Vector3(u, u, 4 * u), Vector3(7 * u, u, 4 * u), Vector3(u, 7 * u, 4 * u)}) {
            points.push_back(v + p_offset);
        }
        Array arrays;
        (void)arrays.resize(Mesh::ARRAY_MAX);
        arrays[Mesh::ARRAY_VERTEX] = points;
        Ref<ArrayMesh> mesh;
        mesh.instance();
        mesh->add_surface_from_arrays(Mesh::PRIMITIVE_TRIANGLES, arrays, Array(), 0);
        return mesh;
    }

    void SetUp() override {
        SceneTreeTest::SetUp();
        parent = memnew(Spatial);
        root()->add_child(parent);
        probe = memnew(GIProbe);
        probe->set_extents(Vector3(1, 1, 1));
        probe->set_subdiv(GIProbe::SUBDIV_64);
        // Moving the probe and the mesh together changes nothing: the mesh is taken in probe space.
        probe->set_translation(Vector3(5, 0, 0));
        parent->add_child(probe);
        mesh_instance = memnew(MeshInstance);
        mesh_instance->set_translation(Vector3(5, 0, 0));
        mesh_instance->set_mesh(triangle(Vector3()));
        mesh_instance->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, true);
        Ref<SpatialMaterial> material;
        material.instance();
        material->set_albedo(Color(1, 0.5f, 0.25f, 1));
        mesh_instance->set_material_override(material);
        parent->add_child(mesh_instance);
    }
    PoolVector<int> packed() {
        VoxelLightBaker baker;
        EXPECT_TRUE(probe->bake_cells(nullptr, baker));
        return GIProbe::pack_octree(baker);
    }
};

TEST_F(GIProbeBakeTest, OneTriangleMakesAChainOfCellsDownToOneLeaf) {
    const PoolVector<int> data = packed();
    // Seven levels, one cell on each: 16 header words and 12 words a cell.
    ASSERT_EQ(data.size(), 16 + 12 * 7);
    PoolVector<int>::Read r = data.read();
    const int header[16] = {0, 7, 64, 64, 64, 7, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    for (int i = 0; i < 16; i++) {
        EXPECT_EQ(r[i], header[i]) << "header word " << i;
    }
    const auto cell = [&](int p_cell, int p_word) { return (uint32_t)r[16 + 12 * p_cell + p_word]; };
    // The triangle sits in the upper half of the root on every axis (octant 7), then always in
    // the lower corner (octant 0).
    for (int c = 0; c < 6; c++) {
        const int octant = c == 0 ? 7 : 0;
        for (int k = 0; k < 8; k++) {
            EXPECT_EQ(cell(c, k), k == octant ? uint32_t(c + 1) : 0xFFFFFFFFu) << "cell " << c << " child " << k;
        }
    }
    // Inner cells: no colour (normal bytes 127 from (0 * 0.5 + 0.5) * 255), alpha an eighth per
    // level: 1/8 x 65535 = 8191.875 at level 5, down to 0.25 (stored 0) at the root.
    const uint32_t coverage[6] = {0, 1, 15, 127, 1023, 8191};
    for (int c = 0; c < 6; c++) {
        EXPECT_EQ(cell(c, 8), 0u);
        EXPECT_EQ(cell(c, 9), 0u);
        EXPECT_EQ(cell(c, 10), 0x7F7F7Fu);
        EXPECT_EQ(cell(c, 11), uint32_t(c) << 16 | coverage[c]) << "cell " << c;
    }
    // The leaf: albedo (1, 0.5, 0.25) -> bytes 255, 127, 63; no emission; face normal (0, 0, -1)
    // -> bytes 127, 127, 0; level 6 and full coverage.
    EXPECT_EQ(cell(6, 8), 0xFF7F3Fu);
    EXPECT_EQ(cell(6, 9), 0u);
    EXPECT_EQ(cell(6, 10), 0x7F7F00u);
    EXPECT_EQ(cell(6, 11), 6u << 16 | 65535u);
}

TEST_F(GIProbeBakeTest, OnlyVisibleBakedLightMeshesInsideTheBoxAreTaken) {
    const struct {
        const char *name;
        bool baked_light;
        bool parent_visible;
        Vector3 offset; // of the triangle, in probe space
        int cells;
    } cases[] = {
        {"taken", true, true, Vector3(), 7},
        {"not baked light", false, true, Vector3(), 1},
        {"hidden parent", true, false, Vector3(), 1},
        // Its box starts exactly at the probe's face x = 1: touching is not intersecting.
        {"touching the box", true, true, Vector3(1 - 1.0f / 256, 0, 0), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        mesh_instance->set_flag(GeometryInstance::FLAG_USE_BAKED_LIGHT, c.baked_light);
        parent->set_visible(c.parent_visible);
        mesh_instance->set_mesh(triangle(c.offset));
        VoxelLightBaker baker;
        ASSERT_TRUE(probe->bake_cells(parent, baker));
        EXPECT_EQ((int)baker.get_cells().size(), c.cells);
    }
    // Even with nothing to bake the data holds the header and the root, and word 6 is 0.
    const PoolVector<int> data = packed();
    ASSERT_EQ(data.size(), 28);
    EXPECT_EQ(data[5], 1);
    EXPECT_EQ(data[6], 0);
}

TEST_F(GIProbeBakeTest, BakeAttachesDataAndDebugBakeAddsAView) {
    probe->bake();
    Ref<GIProbeData> data = probe->get_probe_data();
    ASSERT_TRUE(data.is_valid());
    probe->bake(); // the attached data is reused
    EXPECT_EQ(probe->get_probe_data(), data);

    const int children = probe->get_child_count();
    probe->debug_bake();
    probe->debug_bake();
    ASSERT_EQ(probe->get_child_count(), children + 2);
    MultiMeshInstance *view = Object::cast_to<MultiMeshInstance>(probe->get_child(children));
    ASSERT_NE(view, nullptr);
    const Ref<MultiMesh> multimesh = view->get_multimesh();
    ASSERT_EQ(multimesh->get_instance_count(), 1);
    // The leaf's box is [-1 + 32/32, ...] = [0, 1/32]^3 in probe space.
    Transform expected;
    expected.basis.scale(Vector3(1, 1, 1) / 64);
    expected.origin = Vector3(1, 1, 1) / 64;
    EXPECT_TRUE(multimesh->get_instance_transform(0).is_equal_approx(expected));
    const Ref<ArrayMesh> cube = multimesh->get_mesh();
    ASSERT_TRUE(cube.is_valid());
    EXPECT_EQ(cube->surface_get_array_len(0), 36);
    EXPECT_EQ(probe->get_probe_data(), data); // a debug bake leaves the data alone
}

// A CSG shape bakes through its "get_meshes" pair, with no baked-light flag of its own to ask: a
// 1/128 cube at the middle of the leaf [0, 1/32]^3 fills that leaf alone (the root's chain of
// seven cells), unless it is hidden or outside the box.
TEST_F(GIProbeBakeTest, CSGShapesBakeTheirMesh) {
    register_csg_types();
    Spatial *holder = memnew(Spatial);
    root()->add_child(holder);
    CSGBox *box = memnew(CSGBox);
    box->set_width(1.0f / 128);
    box->set_height(1.0f / 128);
    box->set_depth(1.0f / 128);
    holder->add_child(box);
    MessageQueue::get_singleton()->flush(); // builds the shape's mesh
    ASSERT_EQ(box->get_meshes().size(), 2);
    const struct {
        const char *name;
        bool visible;
        Vector3 at; // in probe space
        int cells;
    } cases[] = {
        {"inside", true, Vector3(1, 1, 1) / 64, 7},
        {"hidden", false, Vector3(1, 1, 1) / 64, 1},
        {"outside the box", true, Vector3(3, 0, 0), 1},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        box->set_visible(c.visible);
        box->set_translation(Vector3(5, 0, 0) + c.at);
        VoxelLightBaker baker;
        ASSERT_TRUE(probe->bake_cells(holder, baker));
        EXPECT_EQ((int)baker.get_cells().size(), c.cells);
    }
    unregister_csg_types();
}

TEST_F(GIProbeTest, CompressWarnsWithoutALeadingSeparator) {
    GIProbe *probe = memnew(GIProbe);
    EXPECT_EQ(probe->get_configuration_warning(), String());
    probe->set_compress(true);
    const String warning = probe->get_configuration_warning();
    EXPECT_FALSE(warning.empty());
    EXPECT_FALSE(warning.begins_with("\n"));
    memdelete(probe);
}

} // namespace
