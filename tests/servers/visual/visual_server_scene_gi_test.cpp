// The GI probe side of the scene: set-up from the storage's octree, the per-frame light check and
// hand-off to the bake worker, the bake (lights, averaging, volumes) and the upload; and the colours
// geometries take from lightmap captures.

#include "servers/visual/visual_server_scene.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <thread>

#include "tests/servers/visual/gi_probe_storage.h"
#include "tests/servers/visual/raster_fixture.h"

namespace {

using GIData = VisualServerScene::InstanceGIProbeData;

struct TestCell {
    uint32_t children[8] = {0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF,
                            0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF};
    uint32_t albedo = 0xFFFFFF;
    uint32_t emission = 0;
    uint32_t normal = 0xFF8080; // about +x
    uint32_t word11 = 0;
};

PoolVector<int> probe_words(int p_levels, int p_w, int p_h, int p_d, const std::vector<TestCell> &p_cells,
                            int p_count = -1) {
    PoolVector<int> words;
    for (int v : {0, p_levels, p_w, p_h, p_d, p_count < 0 ? (int)p_cells.size() : p_count, 0, 0, 0, 0, 0, 0, 0, 0,
                  0, 0}) {
        words.push_back(v);
    }
    for (const TestCell &c : p_cells) {
        for (uint32_t child : c.children) {
            words.push_back((int)child);
        }
        for (uint32_t w : {c.albedo, c.emission, c.normal, c.word11}) {
            words.push_back((int)w);
        }
    }
    return words;
}

// Levels 2 over a 2 x 2 x 2 grid: a root with a red-emitting leaf at (0, 0, 0) and a dark one at
// (1, 1, 1).
std::vector<TestCell> two_leaves() {
    std::vector<TestCell> cells(3);
    cells[0].children[0] = 1;
    cells[0].children[7] = 2;
    cells[0].word11 = 0x4000;        // alpha byte 64
    cells[1].emission = 0xFF0000FF;  // red, full strength: 1 x 8 x 1024 = 8192
    cells[1].word11 = 0xFF00;        // alpha byte 255
    cells[2].word11 = 0x8000;        // alpha byte 128
    return cells;
}

class VisualServerSceneGITest : public RasterFixture {
protected:
    GIProbeStorage *storage = nullptr;
    RID scenario, probe, instance;

    void SetUp() override {
        settings = memnew(ProjectSettings);
        GIProbeRasterizer::make_current();
        vs = memnew(VisualServerRaster);
        vs->init();
        vs->draw();
        storage = static_cast<GIProbeStorage *>(VisualComponents::storage);
        scenario = vs->scenario_create();
        probe = vs->gi_probe_create();
        instance = vs->instance_create2(probe, scenario);
    }
    void TearDown() override {
        vs->free(instance);
        vs->free(probe);
        vs->free(scenario);
        RasterFixture::TearDown();
    }
    GIData *data() const {
        return static_cast<GIData *>(vs->get_instance_record(instance)->base_data);
    }
    void step() {
        see_probe(scene(), instance);
        scene()->step_probes();
    }
    // Lets the worker finish the bake it was handed.
    bool wait_for_upload_stage() {
        for (int i = 0; i < 20000; i++) {
            if (data()->updating_stage.load() == GIData::GI_STAGE_UPLOAD) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(50));
        }
        return false;
    }
};

TEST_F(VisualServerSceneGITest, SetUpBakeAndUploadOfATwoLevelProbe) {
    vs->gi_probe_set_dynamic_data(probe, probe_words(2, 2, 2, 2, two_leaves()));
    vs->gi_probe_set_dynamic_range(probe, 16);
    vs->gi_probe_set_propagation(probe, 1.0f);
    step(); // set-up, then forced to the worker

    GIData *gi = data();
    ASSERT_FALSE(gi->invalid);
    EXPECT_TRUE(gi->enabled);
    EXPECT_EQ(storage->volumes_created, 1);
    {
        PoolVector<GIData::LocalData>::Read local = gi->local_data.read();
        const uint16_t expected[3][6] = {{0, 0, 0, 0, 0, 0}, {0, 0, 0, 8192, 0, 0}, {1, 1, 1, 0, 0, 0}};
        for (int c = 1; c < 3; c++) {
            for (int k = 0; k < 3; k++) {
                EXPECT_EQ(local[c].pos[k], expected[c][k]) << "cell " << c;
                EXPECT_EQ(local[c].energy[k], expected[c][3 + k]) << "cell " << c;
            }
        }
    }
    ASSERT_EQ(gi->level_cell_lists.size(), 2);
    EXPECT_EQ(gi->level_cell_lists[0].size(), 1);
    ASSERT_EQ(gi->level_cell_lists[1].size(), 2);
    EXPECT_EQ(gi->level_cell_lists[1][0], 1u);
    EXPECT_EQ(gi->level_cell_lists[1][1], 2u);
    // 2^3 voxels, then one; the chain stops at a side of 1.
    ASSERT_EQ(gi->mipmaps_3d.size(), 2);
    EXPECT_EQ(gi->mipmaps_3d[0].size(), 32);
    EXPECT_EQ(gi->mipmaps_3d[1].size(), 4);

    ASSERT_TRUE(wait_for_upload_stage());
    // No lights: the leaves keep their emission; the root averages its two children
    // (propagation 1): (8192 + 0) / 2 = 4096.
    EXPECT_EQ(gi->local_data.read()[0].energy[0], 4096);
    step(); // the upload
    EXPECT_EQ(gi->updating_stage.load(), GIData::GI_STAGE_CHECK);
    GIProbeStorage::Volumes *volumes = storage->volumes.get(gi->probe_data);
    ASSERT_NE(volumes, nullptr);
    ASSERT_EQ(volumes->updates.size(), 2);
    EXPECT_EQ(volumes->updates[0].level, 0);
    EXPECT_EQ(volumes->updates[0].depth_slices, 2);
    EXPECT_EQ(volumes->updates[1].depth_slices, 1);
    // Leaf (0, 0, 0): 8192 / 16 = 512 -> 128; alpha 255. Leaf (1, 1, 1) at byte 28: dark, alpha 128.
    PoolVector<uint8_t>::Read fine = volumes->updates[0].bytes.read();
    EXPECT_EQ(fine[0], 128);
    EXPECT_EQ(fine[1], 0);
    EXPECT_EQ(fine[3], 255);
    EXPECT_EQ(fine[28], 0);
    EXPECT_EQ(fine[31], 128);
    // The root: 4096 / 16 = 256 -> 64; alpha 64.
    PoolVector<uint8_t>::Read coarse = volumes->updates[1].bytes.read();
    EXPECT_EQ(coarse[0], 64);
    EXPECT_EQ(coarse[3], 64);

    // Nothing changed: the next check hands nothing over.
    step();
    EXPECT_EQ(gi->updating_stage.load(), GIData::GI_STAGE_CHECK);
}

// The octree comes from a stored resource: its counts, indices and positions are checked before
// anything is walked, allocated or written; bad data sets up nothing and is not read again.
TEST_F(VisualServerSceneGITest, MalformedProbeDataSetsUpNothing) {
    const auto with = [](const std::function<void(std::vector<TestCell> &)> &p_edit) {
        std::vector<TestCell> cells = two_leaves();
        p_edit(cells);
        return cells;
    };
    PoolVector<int> short_header;
    for (int i = 0; i < 10; i++) {
        short_header.push_back(2);
    }
    const struct {
        const char *name;
        PoolVector<int> words;
    } cases[] = {
        {"short header", short_header},
        {"no levels", probe_words(0, 2, 2, 2, two_leaves())},
        {"17 levels", probe_words(17, 2, 2, 2, two_leaves())},
        {"grid beyond the levels", probe_words(2, 4, 2, 2, two_leaves())},
        {"grid not a power of two", probe_words(3, 3, 4, 4, two_leaves())},
        {"empty grid axis", probe_words(2, 2, 0, 2, two_leaves())},
        {"more cells counted than held", probe_words(2, 2, 2, 2, two_leaves(), 4)},
        {"no cells", probe_words(2, 2, 2, 2, two_leaves(), 0)},
        {"child before its parent", probe_words(2, 2, 2, 2, with([](auto &c) { c[0].children[3] = 0; }))},
        {"child past the cells", probe_words(2, 2, 2, 2, with([](auto &c) { c[0].children[3] = 3; }))},
        {"one cell under two octants", probe_words(2, 2, 2, 2, with([](auto &c) { c[0].children[3] = 2; }))},
        // Octant 7 lies at (1, 1, 1), outside a grid one cell deep.
        {"cell outside the grid", probe_words(2, 2, 2, 1, two_leaves())},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        vs->gi_probe_set_dynamic_data(probe, c.words);
        ReportCounter reports;
        step();
        step(); // not read again
        EXPECT_EQ(reports.count(), 1);
        EXPECT_TRUE(data()->invalid);
        EXPECT_FALSE(data()->probe_data.is_valid());
        EXPECT_EQ(data()->updating_stage.load(), GIData::GI_STAGE_CHECK);
    }
    EXPECT_EQ(storage->volumes_created, 0);

    // Good data afterwards is set up.
    vs->gi_probe_set_dynamic_data(probe, probe_words(2, 2, 2, 2, two_leaves()));
    step();
    EXPECT_FALSE(data()->invalid);
    EXPECT_TRUE(wait_for_upload_stage());
}

// One level: the root is the leaf, lit by its own emission; its child words are never followed.
TEST_F(VisualServerSceneGITest, OneLevelProbeIsItsOwnLeaf) {
    std::vector<TestCell> cells(1);
    cells[0].children[5] = 7215; // garbage, and past the cells
    cells[0].emission = 0x00FF0080; // green at strength 128: 128 / 255 x 8 x 1024 = 4112.06
    vs->gi_probe_set_dynamic_data(probe, probe_words(1, 1, 1, 1, cells));
    vs->gi_probe_set_dynamic_range(probe, 1);
    step();
    ASSERT_FALSE(data()->invalid);
    ASSERT_TRUE(wait_for_upload_stage());
    PoolVector<GIData::LocalData>::Read local = data()->local_data.read();
    EXPECT_EQ(local[0].pos[0], 0);
    EXPECT_EQ(local[0].energy[0], 0);
    EXPECT_EQ(local[0].energy[1], 4112);
    // 4112 / 1 is above 1023: the volume's byte saturates.
    EXPECT_EQ(data()->mipmaps_3d[0].read()[1], 255);
}

// A dynamic range of 0 (the storage's value when none was set) would divide by zero: the bake then
// writes no volume.
TEST_F(VisualServerSceneGITest, DynamicRangeZeroWritesNoVolume) {
    vs->gi_probe_set_dynamic_data(probe, probe_words(2, 2, 2, 2, two_leaves()));
    step();
    ASSERT_TRUE(wait_for_upload_stage());
    EXPECT_EQ(data()->bake_dynamic_range, 0);
    PoolVector<uint8_t>::Read fine = data()->mipmaps_3d[0].read();
    for (int i = 0; i < 32; i++) {
        EXPECT_EQ(fine[i], 0) << i;
    }
}

TEST_F(VisualServerSceneGITest, LightChangesAreFoundAndBaked) {
    std::vector<TestCell> cells(2);
    cells[0].children[0] = 1;
    vs->gi_probe_set_dynamic_data(probe, probe_words(2, 2, 2, 2, cells));
    vs->gi_probe_set_dynamic_range(probe, 1);
    const RID light = vs->directional_light_create();
    const RID light_instance = vs->instance_create2(light, scenario);
    // Its forward axis (the third basis column) along +x: light travels along -x, towards the
    // leaf's +x face.
    vs->instance_set_transform(light_instance, Transform(Basis(Vector3(0, 1, 0), Math_PI / 2), Vector3()));
    vs->light_set_color(light, Color(1, 0.5f, 0.25f));
    step();
    ASSERT_TRUE(wait_for_upload_stage());
    step();
    {
        // 1024 x colour x (albedo 255 / 255), att = normal . -axis = 1.
        PoolVector<GIData::LocalData>::Read local = data()->local_data.read();
        EXPECT_EQ(local[1].energy[0], 1024);
        EXPECT_EQ(local[1].energy[1], 512);
        EXPECT_EQ(local[1].energy[2], 256);
    }
    EXPECT_FALSE(scene()->_gi_probe_lights_changed(scene()->instance_owner.get(instance)));

    // Changing the colour removes the old contribution and adds the new one.
    vs->light_set_color(light, Color(0.5f, 0.5f, 0.5f));
    step();
    ASSERT_TRUE(wait_for_upload_stage());
    EXPECT_EQ(data()->local_data.read()[1].energy[0], 512);
    step();
    // Baking switched off: the light no longer counts, the counts differ, and it is removed.
    vs->light_set_bake_mode(light, VisualServer::LIGHT_BAKE_DISABLED);
    step();
    ASSERT_TRUE(wait_for_upload_stage());
    EXPECT_EQ(data()->local_data.read()[1].energy[0], 0);
    EXPECT_EQ(data()->light_cache.size(), 0);
    step();
    vs->free(light_instance);
    vs->free(light);
}

// Exact contributions, straight from the light step: one leaf at (0, 0, 0) facing +x, white.
TEST_F(VisualServerSceneGITest, LightsReachTheFirstLeafOnTheirRay) {
    std::vector<TestCell> cells(3);
    cells[0].children[0] = 1;
    PoolVector<int> words = probe_words(2, 2, 2, 2, cells);
    PoolVector<int>::Read header = words.read();
    const uint32_t *cell_words = (const uint32_t *)&header[16];
    GIData::LocalData local[3] = {};
    local[1].pos[0] = local[1].pos[1] = local[1].pos[2] = 0;
    const uint32_t leaves[1] = {1};

    GIData::CachedLight omni;
    omni.type = VisualServer::LIGHT_OMNI;
    omni.color = Color(1, 1, 1);
    omni.energy = 1;
    omni.attenuation = 1;
    omni.visible = true;
    // The leaf's point moves 0.47 towards the light: (0.97, 0.97, 0.97); the light straight along
    // +x at distance 3.03, one step of 1; a range of twice (3.03 + 1) gives t = 0.5 and att 0.5.
    const float near = 0.5f + 0.47f; // the leaf's point on each axis
    omni.transform.origin = Vector3(4.0f, near, near);
    omni.radius = 2.0f * ((4.0f - near) + 1.0f);
    VisualServerScene::_apply_gi_light(header.ptr(), cell_words, local, leaves, 1, omni, 1);
    EXPECT_EQ(local[1].energy[0], 512);
    // Removing the same state restores the energy exactly.
    VisualServerScene::_apply_gi_light(header.ptr(), cell_words, local, leaves, 1, omni, -1);
    EXPECT_EQ(local[1].energy[0], 0);
    // Beyond its range: nothing.
    omni.radius = 3.5f;
    VisualServerScene::_apply_gi_light(header.ptr(), cell_words, local, leaves, 1, omni, 1);
    EXPECT_EQ(local[1].energy[0], 0);
    // Facing away: nothing.
    omni.radius = 100;
    omni.transform.origin = Vector3(-4.0f, 0.03f, 0.03f);
    VisualServerScene::_apply_gi_light(header.ptr(), cell_words, local, leaves, 1, omni, 1);
    EXPECT_EQ(local[1].energy[0], 0);
    // Unknown light types change nothing.
    omni.type = 3;
    omni.transform.origin = Vector3(4.0f, near, near);
    VisualServerScene::_apply_gi_light(header.ptr(), cell_words, local, leaves, 1, omni, 1);
    EXPECT_EQ(local[1].energy[0], 0);

    // A second leaf at (1, 0, 0) stands in the ray's way and takes the light itself.
    cells[0].children[1] = 2;
    PoolVector<int> shadowed = probe_words(2, 2, 2, 2, cells);
    PoolVector<int>::Read header2 = shadowed.read();
    local[2].pos[0] = 1;
    const uint32_t both[2] = {1, 2};
    omni.type = VisualServer::LIGHT_OMNI;
    omni.transform.origin = Vector3(4.0f, near, near);
    VisualServerScene::_apply_gi_light(header2.ptr(), (const uint32_t *)&header2[16], local, both, 2, omni, 1);
    EXPECT_EQ(local[1].energy[0], 0);
    EXPECT_GT(local[2].energy[0], 0);
}

TEST_F(VisualServerSceneGITest, EnergyAveragesUpTheLevels) {
    const struct {
        std::vector<std::pair<int, uint16_t>> children; // octant, red energy
        float propagation;
        uint16_t expected;
    } cases[] = {
        {{{0, 800}, {1, 800}, {2, 800}, {3, 800}, {4, 800}, {5, 800}, {6, 800}, {7, 800}}, 0.0f, 800},
        {{{0, 800}}, 0.0f, 100},
        {{{0, 800}}, 1.0f, 800},
        {{{0, 800}}, 0.5f, 178}, // 800 / 4.5 = 177.8
        {{{0, 3}, {1, 4}}, 1.0f, 4}, // 3.5: ties go to even
        {{{0, 2}, {1, 3}}, 1.0f, 2}, // 2.5
        {{}, 1.0f, 0},           // no children: 0 / 0 stays dark
    };
    for (const auto &c : cases) {
        std::vector<TestCell> cells(1 + c.children.size());
        GIData::LocalData local[9] = {};
        for (size_t i = 0; i < c.children.size(); i++) {
            cells[0].children[c.children[i].first] = uint32_t(i + 1);
            local[i + 1].energy[0] = c.children[i].second;
        }
        local[0].energy[0] = 999;
        PoolVector<int> words = probe_words(2, 2, 2, 2, cells);
        PoolVector<int>::Read r = words.read();
        VisualServerScene::_propagate_gi_energy(0, 0, (const uint32_t *)&r[16], r.ptr(), local, c.propagation);
        EXPECT_EQ(local[0].energy[0], c.expected) << c.children.size() << " children, " << c.propagation;
    }
}

TEST_F(VisualServerSceneGITest, AxisStepAdvancesOneCellOnTheDominantAxis) {
    EXPECT_FLOAT_EQ(VisualServerScene::_axis_step(Vector3(1, 0, 0)), 1.0f);
    EXPECT_FLOAT_EQ(VisualServerScene::_axis_step(Vector3(0.6f, -0.8f, 0)), 1.25f);
    EXPECT_FLOAT_EQ(VisualServerScene::_axis_step(Vector3(0, 0, -0.5f)), 2.0f);
}

// One capture of one level (the root is the only cell): light only along +X, (1024, 512, 0), full
// coverage. Each cone direction d sees (1, 0.5, 0) x max(0, d.x), times the capture's energy.
TEST_F(VisualServerSceneGITest, CaptureColoursTraceTheCaptureOctree) {
    const RID capture = vs->lightmap_capture_create();
    RasterizerStorage::LightmapCaptureOctree root = {};
    root.light[1][0] = 1024;
    root.light[1][1] = 512;
    root.alpha = 1;
    for (uint32_t &child : root.children) {
        child = RasterizerStorage::LightmapCaptureOctree::CHILD_EMPTY;
    }
    const auto octree_bytes = [](const std::vector<RasterizerStorage::LightmapCaptureOctree> &p_nodes) {
        PoolVector<uint8_t> bytes;
        EXPECT_EQ(bytes.resize(int(p_nodes.size() * sizeof(p_nodes[0]))), OK);
        memcpy(bytes.write().ptr(), p_nodes.data(), bytes.size());
        return bytes;
    };
    vs->lightmap_capture_set_octree(capture, octree_bytes({root}));
    vs->lightmap_capture_set_energy(capture, 2);

    VisualServerScene::Instance cap;
    cap.base = capture;
    cap.base_type = VisualServer::INSTANCE_LIGHTMAP_CAPTURE;
    VisualServerScene::Instance geometry;
    geometry.base_type = VisualServer::INSTANCE_MESH;
    auto *geometry_data = memnew(VisualServerScene::InstanceGeometryData);
    geometry.base_data = geometry_data;
    geometry_data->lightmap_captures.push_back(&cap);

    scene()->_update_instance_lightmap_captures(&geometry);
    ASSERT_EQ(geometry.lightmap_capture_data.size(), 12);
    const Color *colors = geometry.lightmap_capture_data.ptr();
    // Cone 1, (0.866025, 0, 0.5): (0.866025, 0.433013, 0) x 2; alpha 1 + 1.
    EXPECT_NEAR(colors[1].r, 1.732050f, 1e-5);
    EXPECT_NEAR(colors[1].g, 0.866025f, 1e-5);
    EXPECT_FLOAT_EQ(colors[1].b, 0.0f);
    EXPECT_FLOAT_EQ(colors[1].a, 2.0f);
    // Cone 4 looks towards -x: nothing there.
    EXPECT_FLOAT_EQ(colors[4].r, 0.0f);
    EXPECT_FLOAT_EQ(colors[4].a, 2.0f);
    // Cone 0 looks along +z; its alpha says the capture is not interior.
    EXPECT_FLOAT_EQ(colors[0].r, 0.0f);
    EXPECT_FLOAT_EQ(colors[0].a, 1.0f);

    vs->lightmap_capture_set_interior(capture, true);
    scene()->_update_instance_lightmap_captures(&geometry);
    EXPECT_FLOAT_EQ(geometry.lightmap_capture_data[0].a, 0.0f);

    // The octree comes from a file: a child index past its nodes is no child, and a subdivision
    // outside 1 to 16 skips the capture.
    RasterizerStorage::LightmapCaptureOctree parent = root;
    parent.children[0] = 99;
    parent.light[1][0] = 0;
    vs->lightmap_capture_set_octree(capture, octree_bytes({parent, root}));
    vs->lightmap_capture_set_octree_cell_subdiv(capture, 2);
    scene()->_update_instance_lightmap_captures(&geometry);
    EXPECT_TRUE(std::isfinite(geometry.lightmap_capture_data[1].r));
    for (int subdiv : {0, -3, 40}) {
        vs->lightmap_capture_set_octree_cell_subdiv(capture, subdiv);
        scene()->_update_instance_lightmap_captures(&geometry);
        EXPECT_EQ(geometry.lightmap_capture_data[1], Color(0, 0, 0, 1)) << subdiv;
    }
    vs->free(capture);
}

// Through the update pass: a mesh inside a capture's bounds pairs with it and takes its colours;
// a geometry with a lightmap of its own, or with no capture, keeps none.
TEST_F(VisualServerSceneGITest, PairedGeometriesSampleTheirCaptures) {
    const RID capture = vs->lightmap_capture_create();
    RasterizerStorage::LightmapCaptureOctree root = {};
    root.light[1][0] = 1024;
    root.alpha = 1;
    for (uint32_t &child : root.children) {
        child = RasterizerStorage::LightmapCaptureOctree::CHILD_EMPTY;
    }
    PoolVector<uint8_t> bytes;
    ASSERT_EQ(bytes.resize(sizeof(root)), OK);
    memcpy(bytes.write().ptr(), &root, sizeof(root));
    vs->lightmap_capture_set_octree(capture, bytes);
    vs->lightmap_capture_set_bounds(capture, AABB(Vector3(-5, -5, -5), Vector3(10, 10, 10)));
    const RID capture_instance = vs->instance_create2(capture, scenario);

    const RID mesh = vs->mesh_create();
    PoolVector<Vector3> points;
    for (const Vector3 &v : {Vector3(0, 0, 0), Vector3(1, 0, 0), Vector3(0, 1, 0)}) {
        points.push_back(v);
    }
    Array arrays;
    (void)arrays.resize(VisualServer::ARRAY_MAX);
    arrays[VisualServer::ARRAY_VERTEX] = points;
    vs->mesh_add_surface_from_arrays(mesh, VisualServer::PRIMITIVE_TRIANGLES, arrays);
    const RID geometry = vs->instance_create2(mesh, scenario);
    vs->instance_set_custom_aabb(geometry, AABB(Vector3(), Vector3(1, 1, 1))); // the headless mesh has no box
    scene()->flush_instance_updates(); // boxes in the index
    scene()->scenario_owner.get(scenario)->sps->update_collisions(); // the pair found (as a frame does)
    scene()->flush_instance_updates(); // the paired geometry samples

    const VisualServerScene::Instance *record = vs->get_instance_record(geometry);
    ASSERT_EQ(record->lightmap_capture_data.size(), 12);
    EXPECT_NEAR(record->lightmap_capture_data[1].r, 0.866025f, 1e-5); // energy 1
    EXPECT_FLOAT_EQ(record->lightmap_capture_data[0].a, 1.0f);

    // Moving the capture re-samples its geometries in the same pass.
    vs->lightmap_capture_set_energy(capture, 3);
    vs->instance_set_transform(capture_instance, Transform(Basis(), Vector3(0.5f, 0, 0)));
    scene()->flush_instance_updates();
    EXPECT_NEAR(record->lightmap_capture_data[1].r, 3 * 0.866025f, 1e-5);

    vs->free(geometry);
    vs->free(mesh);
    vs->free(capture_instance);
    vs->free(capture);
}

} // namespace
