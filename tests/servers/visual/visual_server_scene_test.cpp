#include "servers/visual/visual_server_scene.h"

#include <gtest/gtest.h>

#include "drivers/dummy/rasterizer_dummy.h"
#include "servers/visual/visual_server_globals.h"
#include "tests/servers/visual/raster_fixture.h"
#include "tests/servers/visual/reflection_atlas_log.h"

namespace {

class VisualServerSceneTest : public RasterFixture {};

TEST_F(VisualServerSceneTest, InstancesJoinAndLeaveScenarios) {
    const RID scenario = vs->scenario_create();
    const RID mesh = vs->mesh_create();
    const RID instance = vs->instance_create2(mesh, scenario);
    const VisualServerScene::Instance *record = vs->get_instance_record(instance);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(record->base, mesh);
    EXPECT_EQ(record->base_type, VisualServer::INSTANCE_MESH);
    EXPECT_EQ(record->portal_mode, 3);
    EXPECT_EQ(record->scenario, scene()->scenario_owner.get(scenario));
    EXPECT_EQ(vs->get_scenario_record(scenario)->instance_count(), 1);

    vs->instance_set_scenario(instance, RID());
    EXPECT_EQ(record->scenario, nullptr);
    EXPECT_EQ(vs->get_scenario_record(scenario)->instance_count(), 0);

    // Freeing the scenario takes its instances out of it; they stay alive.
    vs->instance_set_scenario(instance, scenario);
    vs->free(scenario);
    EXPECT_EQ(record->scenario, nullptr);
    vs->free(instance);
    vs->free(mesh);
}

// An instance is a user of its base and of its skeleton in the storage; freeing either under it
// makes it let go: no base (and no kind), or no skeleton with its bounds queued again.
TEST_F(VisualServerSceneTest, TheStorageKnowsTheUsersOfBasesAndSkeletons) {
    RasterizerStorageDummy *storage = dynamic_cast<RasterizerStorageDummy *>(VisualComponents::storage);
    ASSERT_NE(storage, nullptr);
    const RID scenario = vs->scenario_create();
    const RID first = vs->mesh_create();
    const RID second = vs->mesh_create();
    const RID skeleton = vs->skeleton_create();
    const RID instance = vs->instance_create2(first, scenario);
    const VisualServerScene::Instance *record = vs->get_instance_record(instance);
    EXPECT_EQ(storage->get_dependency_count(first), 1);

    vs->instance_set_base(instance, second);
    EXPECT_EQ(storage->get_dependency_count(first), 0);
    EXPECT_EQ(storage->get_dependency_count(second), 1);
    vs->instance_attach_skeleton(instance, skeleton);
    vs->instance_attach_skeleton(instance, skeleton); // the same: nothing to do
    EXPECT_EQ(storage->get_dependency_count(skeleton), 1);

    scene()->flush_instance_updates();
    vs->free(skeleton);
    EXPECT_EQ(record->skeleton, RID());
    EXPECT_TRUE(record->update_aabb);
    vs->free(second);
    EXPECT_EQ(record->base, RID());
    EXPECT_EQ(record->base_type, VisualServer::INSTANCE_NONE);
    EXPECT_EQ(record->base_data, nullptr);
    EXPECT_EQ(record->scenario, vs->get_scenario_record(scenario)); // it stays where it was

    // A freed instance leaves the lists of what it used.
    const RID skin = vs->skeleton_create();
    vs->instance_set_base(instance, first);
    vs->instance_attach_skeleton(instance, skin);
    vs->free(instance);
    EXPECT_EQ(storage->get_dependency_count(first), 0);
    EXPECT_EQ(storage->get_dependency_count(skin), 0);
    for (RID rid : {first, skin, scenario}) {
        vs->free(rid);
    }
}

// The scenario keeps nothing of the atlas settings: both reach the renderer's atlas, in order, on
// every call and unchecked.
TEST_F(VisualServerSceneTest, ReflectionAtlasSettingsReachTheRenderer) {
    const RID scenario = vs->scenario_create();
    const std::string atlas = std::to_string(vs->get_scenario_record(scenario)->reflection_atlas.get_id());
    ReflectionAtlasLog log;
    vs->scenario_set_reflection_atlas_size(scenario, 1024, 4);
    vs->scenario_set_reflection_atlas_size(scenario, -1, 0);
    EXPECT_EQ(log.calls, (std::vector<std::string>{"size " + atlas + " 1024", "subdivision " + atlas + " 4",
                                                   "size " + atlas + " -1", "subdivision " + atlas + " 0"}));
    vs->free(scenario);
}

TEST_F(VisualServerSceneTest, InstanceSettingsAreCheckedAndKept) {
    const RID instance = vs->instance_create();
    const RID camera = vs->camera_create();
    ReportCounter reports;
    vs->instance_set_scenario(instance, camera);           // not a scenario
    vs->instance_set_base(instance, camera);               // not a base
    vs->instance_set_surface_material(instance, 0, RID()); // no surfaces without a base
    EXPECT_EQ(reports.count(), 3);
    EXPECT_EQ(vs->get_instance_record(instance)->scenario, nullptr);

    vs->instance_set_layer_mask(instance, 6);
    vs->instance_set_visible(instance, false);
    vs->instance_attach_object_instance_id(instance, 77);
    vs->instance_geometry_set_cast_shadows_setting(instance, VisualServer::SHADOW_CASTING_SETTING_SHADOWS_ONLY);
    const VisualServerScene::Instance *record = vs->get_instance_record(instance);
    EXPECT_EQ(record->layer_mask, 6u);
    EXPECT_FALSE(record->visible);
    EXPECT_EQ(record->object_id, 77u);
    EXPECT_EQ(record->cast_shadows, VisualServer::SHADOW_CASTING_SETTING_SHADOWS_ONLY);

    vs->camera_set_perspective(camera, 60, 0.1f, 50);
    vs->camera_set_cull_mask(camera, 3);
    const VisualServerScene::Camera *cam = vs->get_camera_record(camera);
    EXPECT_EQ(cam->type, VisualServerScene::Camera::PERSPECTIVE);
    EXPECT_FLOAT_EQ(cam->fov, 60);
    EXPECT_EQ(cam->visible_layers, 3u);
    vs->free(instance);
    vs->free(camera);
}

// A mesh instance in the scenario with a custom box, placed at p_origin.
static RID boxed_instance(VisualServer *p_vs, RID p_mesh, RID p_scenario, const AABB &p_box, const Vector3 &p_origin,
                          ObjectID p_id) {
    const RID instance = p_vs->instance_create2(p_mesh, p_scenario);
    p_vs->instance_set_custom_aabb(instance, p_box);
    p_vs->instance_set_transform(instance, Transform(Basis(), p_origin));
    p_vs->instance_attach_object_instance_id(instance, p_id);
    return instance;
}

// Both kinds of spatial index answer the same queries.
class VisualServerSceneIndexTest : public RasterFixture, public testing::WithParamInterface<bool> {
protected:
    RID scenario;
    RID mesh;
    void SetUp() override {
        RasterFixture::SetUp();
        settings->set_setting("rendering/quality/spatial_partitioning/use_bvh", GetParam());
        scenario = vs->scenario_create();
        mesh = vs->mesh_create();
    }
    void TearDown() override {
        vs->free(scenario);
        vs->free(mesh);
        RasterFixture::TearDown();
    }
};

TEST_P(VisualServerSceneIndexTest, QueriesAnswerFromCurrentBounds) {
    const AABB unit(Vector3(-1, -1, -1), Vector3(2, 2, 2));
    const RID near_instance = boxed_instance(vs, mesh, scenario, unit, Vector3(), 1);
    const RID far_instance = boxed_instance(vs, mesh, scenario, unit, Vector3(100, 0, 0), 2);
    const RID deep_instance = boxed_instance(vs, mesh, scenario, unit, Vector3(0, 0, -500), 3);
    const RID unnamed = boxed_instance(vs, mesh, scenario, unit, Vector3(), 0); // no object: never reported
    EXPECT_EQ(GetParam(), dynamic_cast<VisualServerScene::SpatialPartitioningScene_BVH *>(
                              vs->get_scenario_record(scenario)->sps) != nullptr);

    // The queries bring the queued instances up to date first.
    Vector<ObjectID> hits = vs->instances_cull_aabb(AABB(Vector3(-5, -5, -5), Vector3(10, 10, 10)), scenario);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0], 1u);
    EXPECT_NE(vs->get_instance_record(near_instance)->partition_id, 0u);

    // The ray's second argument is a direction: from (90, 0, 0) along +x, and from the origin along
    // -z as far as 10000.
    Vector<ObjectID> ray = vs->instances_cull_ray(Vector3(90, 0, 0), Vector3(1, 0, 0), scenario);
    ASSERT_EQ(ray.size(), 1);
    EXPECT_EQ(ray[0], 2u);
    ray = vs->instances_cull_ray(Vector3(0, 0, -2), Vector3(0, 0, -1), scenario);
    ASSERT_EQ(ray.size(), 1);
    EXPECT_EQ(ray[0], 3u);

    // Moved, it is found at its new place at once.
    vs->instance_set_transform(far_instance, Transform(Basis(), Vector3(3, 0, 0)));
    hits = vs->instances_cull_aabb(AABB(Vector3(-5, -5, -5), Vector3(10, 10, 10)), scenario);
    EXPECT_EQ(hits.size(), 2);

    // The box [-1.5, 1.5] on each axis: the near instance only (the moved one spans x 2 to 4).
    Vector<Plane> box;
    for (int axis = 0; axis < 3; axis++) {
        Vector3 n;
        n[axis] = 1;
        box.push_back(Plane(n, 1.5f));
        box.push_back(Plane(-n, 1.5f));
    }
    hits = vs->instances_cull_convex(box, scenario);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0], 1u);
    EXPECT_EQ(vs->instances_cull_convex(Vector<Plane>(), scenario).size(), 0);

    {
        ReportCounter reports;
        EXPECT_EQ(vs->instances_cull_aabb(AABB(), mesh).size(), 0); // not a scenario
        EXPECT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Condition \"!scenario\" is true. Returned: instances");
    }
    for (RID rid : {near_instance, far_instance, deep_instance, unnamed}) {
        vs->free(rid);
    }
}

// The diamond |x| + |y| <= 1, |z| <= 1 and a box beyond its corner at x = 1 that lies outside no
// single plane. The tree tests the boxes of a leaf it enters only against the planes the leaf
// straddles, so the box that shares the leaf of one inside is reported; the octree also tests
// each box against the diamond's corners and leaves it out.
TEST_P(VisualServerSceneIndexTest, ConvexCullsTestItemsAgainstThePlanesOnly) {
    Vector<Plane> diamond;
    for (const Vector3 &n : {Vector3(1, 1, 0), Vector3(1, -1, 0), Vector3(-1, 1, 0), Vector3(-1, -1, 0)}) {
        diamond.push_back(Plane(n.normalized(), Math_SQRT12));
    }
    diamond.push_back(Plane(Vector3(0, 0, 1), 1));
    diamond.push_back(Plane(Vector3(0, 0, -1), 1));
    const RID inside = boxed_instance(vs, mesh, scenario, AABB(Vector3(-0.1, -0.1, -0.1), Vector3(0.2, 0.2, 0.2)),
                                      Vector3(), 1);
    const RID corner = boxed_instance(vs, mesh, scenario, AABB(Vector3(0, -1.5, -0.1), Vector3(0.4, 3, 0.2)),
                                      Vector3(2, 0, 0), 2);
    const Vector<ObjectID> hits = vs->instances_cull_convex(diamond, scenario);
    ASSERT_EQ(hits.size(), GetParam() ? 2 : 1);
    EXPECT_EQ(hits[0], 1u);
    if (GetParam()) {
        EXPECT_EQ(hits[1], 2u);
    }
    vs->free(inside);
    vs->free(corner);
}

TEST_P(VisualServerSceneIndexTest, AQueryReportsAtMost1024Instances) {
    Vector<RID> instances;
    for (int i = 0; i < 1100; i++) {
        instances.push_back(boxed_instance(vs, mesh, scenario, AABB(Vector3(), Vector3(1, 1, 1)),
                                           Vector3(i % 10, i / 10 % 10, i / 100), i + 1));
    }
    EXPECT_EQ(vs->instances_cull_aabb(AABB(Vector3(-1, -1, -1), Vector3(20, 20, 20)), scenario).size(), 1024);
    for (int i = 0; i < instances.size(); i++) {
        vs->free(instances[i]);
    }
}

TEST_P(VisualServerSceneIndexTest, HiddenInstancesLeaveTheTreeOnlyInTheBvh) {
    const RID instance = boxed_instance(vs, mesh, scenario, AABB(Vector3(), Vector3(1, 1, 1)), Vector3(), 7);
    const AABB around(Vector3(-2, -2, -2), Vector3(4, 4, 4));
    EXPECT_EQ(vs->instances_cull_aabb(around, scenario).size(), 1);
    vs->instance_set_visible(instance, false);
    vs->instance_set_visible(instance, false); // no change: nothing to do
    // The octree keeps invisible instances (the renderer filters them); the tree drops them.
    EXPECT_EQ(vs->instances_cull_aabb(around, scenario).size(), GetParam() ? 0 : 1);
    vs->instance_set_visible(instance, true);
    EXPECT_EQ(vs->instances_cull_aabb(around, scenario).size(), 1);
    vs->free(instance);
}

INSTANTIATE_TEST_SUITE_P(BothIndexes, VisualServerSceneIndexTest, testing::Values(true, false),
                         [](const testing::TestParamInfo<bool> &p_info) { return p_info.param ? "Bvh" : "Octree"; });

TEST_F(VisualServerSceneTest, TheUpdatePassWorksOffTheQueue) {
    const RID scenario = vs->scenario_create();
    const RID mesh = vs->mesh_create();
    const RID instance = vs->instance_create2(mesh, scenario);
    const VisualServerScene::Instance *record = vs->get_instance_record(instance);
    EXPECT_TRUE(record->update_link.in_list());

    // A 0.5 margin grows the box (0, 0, 0)-(1, 1, 1) by 0.5 on every side.
    vs->instance_set_custom_aabb(instance, AABB(Vector3(), Vector3(1, 1, 1)));
    vs->instance_set_extra_visibility_margin(instance, 0.5f);
    const uint64_t version = record->version;
    scene()->flush_instance_updates();
    EXPECT_FALSE(record->update_link.in_list());
    EXPECT_EQ(record->version, version + 1); // queued three times, processed once
    EXPECT_EQ(record->aabb, AABB(Vector3(-0.5f, -0.5f, -0.5f), Vector3(2, 2, 2)));
    EXPECT_EQ(record->transformed_aabb, record->aabb);

    // The same transform queues nothing; a mirrored one sets the mirror flag and the exact box.
    vs->instance_set_transform(instance, Transform());
    EXPECT_FALSE(record->update_link.in_list());
    vs->instance_set_transform(instance, Transform(Basis().scaled(Vector3(-1, 2, 1)), Vector3(10, 0, 0)));
    vs->draw(); // the frame runs the pass before the viewports
    EXPECT_TRUE(record->mirror);
    EXPECT_EQ(record->transformed_aabb, AABB(Vector3(8.5f, -1, -0.5f), Vector3(2, 4, 2)));

    // A box with no surface leaves the world box and the index entry as they were.
    const RID empty = vs->instance_create2(mesh, scenario);
    scene()->flush_instance_updates();
    EXPECT_EQ(vs->get_instance_record(empty)->partition_id, 0u);

    {
        ReportCounter reports;
        const RID light = vs->instance_create2(vs->omni_light_create(), scenario);
        vs->instance_set_custom_aabb(light, AABB(Vector3(), Vector3(1, 1, 1)));
        EXPECT_EQ(reports.last().error, "Condition \"!is_geometry_instance(instance->base_type)\" is true.");
        const RID light_base = vs->get_instance_record(light)->base;
        vs->free(light);
        vs->free(light_base);
    }
    vs->free(empty);
    vs->free(instance);
    vs->free(mesh);
    vs->free(scenario);
}

TEST_F(VisualServerSceneTest, AFreedBaseLeavesItsInstancesWithoutOne) {
    const RID scenario = vs->scenario_create();
    const RID mesh = vs->mesh_create();
    const RID instance = vs->instance_create2(mesh, scenario);
    vs->instance_set_custom_aabb(instance, AABB(Vector3(), Vector3(1, 1, 1)));
    scene()->flush_instance_updates();
    EXPECT_NE(vs->get_instance_record(instance)->partition_id, 0u);
    vs->instance_set_transform(instance, Transform(Basis(), Vector3(1, 0, 0))); // queued with the base
    ReportCounter reports;
    vs->free(mesh);
    scene()->flush_instance_updates(); // asks nothing of the freed mesh
    EXPECT_EQ(reports.count(), 0);
    const VisualServerScene::Instance *record = vs->get_instance_record(instance);
    EXPECT_EQ(record->base_type, VisualServer::INSTANCE_NONE);
    EXPECT_EQ(record->partition_id, 0u);
    EXPECT_EQ(vs->instances_cull_aabb(AABB(Vector3(-5, -5, -5), Vector3(10, 10, 10)), scenario).size(), 0);
    vs->free(instance);
    vs->free(scenario);
}

TEST_F(VisualServerSceneTest, BlendWeightsAndSurfaceMaterialsFollowTheMesh) {
    const RID mesh = vs->mesh_create();
    vs->mesh_set_blend_shape_count(mesh, 3);
    const RID instance = vs->instance_create2(mesh, RID());
    ReportCounter reports;
    vs->instance_set_blend_shape_weight(instance, 3, 1.0f);
    EXPECT_EQ(reports.count(), 1);
    vs->instance_set_blend_shape_weight(instance, 2, 0.25f);
    const PoolVector<float> weights = VisualComponents::storage->mesh_get_blend_shape_values(mesh);
    ASSERT_EQ(weights.size(), 3);
    EXPECT_FLOAT_EQ(weights[0], 0.0f);
    EXPECT_FLOAT_EQ(weights[2], 0.25f);
    vs->instance_set_surface_material(instance, -1, RID()); // the mesh has no surfaces
    vs->instance_set_surface_material(instance, 0, RID());
    EXPECT_EQ(reports.count(), 3);
    vs->free(instance);
    vs->free(mesh);
}

// The index contract, with hand-made instances and counting callbacks.
struct PairLog {
    int pairs = 0;
    int unpairs = 0;
    static void *pair(void *p_log, uint32_t, VisualServerScene::Instance *, int, uint32_t,
                      VisualServerScene::Instance *, int) {
        static_cast<PairLog *>(p_log)->pairs++;
        return p_log;
    }
    static void unpair(void *p_log, uint32_t, VisualServerScene::Instance *, int, uint32_t,
                       VisualServerScene::Instance *, int, void *p_data) {
        EXPECT_EQ(p_data, p_log);
        static_cast<PairLog *>(p_log)->unpairs++;
    }
};

TEST(SpatialPartitioningSceneTest, PairsStartAndStopWithOverlap) {
    for (bool use_bvh : {true, false}) {
        SCOPED_TRACE(use_bvh ? "bvh" : "octree");
        VisualServerScene::SpatialPartitioningScene *sps =
            use_bvh ? static_cast<VisualServerScene::SpatialPartitioningScene *>(
                          memnew(VisualServerScene::SpatialPartitioningScene_BVH))
                    : memnew(VisualServerScene::SpatialPartitioningScene_Octree);
        PairLog log;
        sps->set_pair_callback(PairLog::pair, &log);
        sps->set_unpair_callback(PairLog::unpair, &log);
        VisualServerScene::Instance light, geometry, other;
        const AABB box(Vector3(), Vector3(1, 1, 1));
        light.partition_id = sps->create(&light, box, 0, true, 1 << VisualServer::INSTANCE_LIGHT,
                                         VisualServer::INSTANCE_GEOMETRY_MASK);
        geometry.partition_id = sps->create(&geometry, box, 0, false, 1 << VisualServer::INSTANCE_MESH, 0);
        EXPECT_NE(light.partition_id, 0u);
        EXPECT_EQ(log.pairs, 1);
        // Two items of one instance never pair; a geometry never pairs with a geometry.
        const uint32_t second = sps->create(&light, box, 1, true, 1 << VisualServer::INSTANCE_LIGHT,
                                            VisualServer::INSTANCE_GEOMETRY_MASK);
        other.partition_id = sps->create(&other, box, 0, false, 1 << VisualServer::INSTANCE_MESH, 0);
        EXPECT_EQ(log.pairs, 4); // the second light item with both geometries, the first with the new one
        sps->erase(second);
        EXPECT_EQ(log.unpairs, 2);

        // Moved away: the octree unpairs at once, the tree at its update.
        sps->move(geometry.partition_id, AABB(Vector3(50, 0, 0), Vector3(1, 1, 1)));
        sps->update();
        EXPECT_EQ(log.unpairs, 3);

        // Mask 0 and no room find nothing.
        VisualServerScene::Instance *results[4];
        EXPECT_EQ(sps->cull_aabb(box, results, 4, nullptr, 0), 0);
        EXPECT_EQ(sps->cull_aabb(box, results, 0), 0);
        EXPECT_EQ(sps->cull_aabb(box, results, 4), 2);
        // The light made unpairable loses its pair with the remaining geometry.
        sps->set_pairable(&light, false, 1 << VisualServer::INSTANCE_LIGHT, 0);
        EXPECT_EQ(log.unpairs, 4);
        sps->erase(light.partition_id);
        sps->erase(geometry.partition_id);
        sps->erase(other.partition_id);
        EXPECT_EQ(log.unpairs, 4);
        memdelete(sps);
    }
}

TEST(SpatialPartitioningSceneTest, AnInvisibleBvhItemWaitsForActivation) {
    VisualServerScene::SpatialPartitioningScene_BVH sps;
    PairLog log;
    sps.set_pair_callback(PairLog::pair, &log);
    sps.set_unpair_callback(PairLog::unpair, &log);
    VisualServerScene::Instance light, geometry;
    geometry.visible = false;
    const AABB box(Vector3(), Vector3(1, 1, 1));
    light.partition_id =
        sps.create(&light, box, 0, true, 1 << VisualServer::INSTANCE_LIGHT, VisualServer::INSTANCE_GEOMETRY_MASK);
    geometry.partition_id = sps.create(&geometry, box, 0, false, 1 << VisualServer::INSTANCE_MESH, 0);
    EXPECT_NE(geometry.partition_id, 0u);
    EXPECT_FALSE(sps.is_active(geometry.partition_id));
    VisualServerScene::Instance *results[4];
    EXPECT_EQ(sps.cull_aabb(box, results, 4), 1);
    EXPECT_EQ(log.pairs, 0);
    sps.activate(geometry.partition_id, box);
    sps.force_collision_check(geometry.partition_id);
    EXPECT_EQ(log.pairs, 1);
    sps.deactivate(geometry.partition_id);
    EXPECT_EQ(log.unpairs, 1);
    {
        ReportCounter reports;
        sps.erase(geometry.partition_id);
        sps.erase(geometry.partition_id); // a second erase is refused
        EXPECT_EQ(reports.count(), 1);
    }
    sps.erase(light.partition_id);
}

TEST(SpatialPartitioningSceneTest, SettingsAsTheScenarioAppliesThem) {
    VisualServerScene::SpatialPartitioningScene_BVH bvh;
    bvh.set_pairing_expansion(0.1f);
    EXPECT_FLOAT_EQ(bvh.get_pairing_expansion(), 0.1f);
    EXPECT_EQ(bvh.get_shrink_threshold(), 0.1f * 3 * 2 * 1.1f);
    bvh.set_pairing_expansion(-1);
    EXPECT_FLOAT_EQ(bvh.get_pairing_expansion(), 0.1f);
    bvh.set_node_expansion(-1);
    EXPECT_FLOAT_EQ(bvh.get_node_expansion(), 0.5f);

    VisualServerScene::SpatialPartitioningScene_Octree octree;
    const struct {
        float value;
        int balance;
    } balances[] = {{-0.5f, 0}, {1.5f, 8096}, {0.5f, 506}, {0.0f, 0}, {1.0f, 8096}};
    for (const auto &row : balances) {
        octree.set_balance(row.value);
        EXPECT_EQ(octree.get_balance(), row.balance) << row.value;
    }
}

TEST_F(VisualServerSceneTest, EachBaseKindGetsItsOwnRecord) {
    const RID mesh = vs->mesh_create();
    const RID instance = vs->instance_create();
    EXPECT_EQ(vs->get_instance_record(instance)->base_data, nullptr);
    vs->instance_set_base(instance, mesh);
    const auto *geometry =
        dynamic_cast<const VisualServerScene::InstanceGeometryData *>(vs->get_instance_record(instance)->base_data);
    ASSERT_NE(geometry, nullptr);
    EXPECT_TRUE(geometry->lighting_dirty);
    EXPECT_TRUE(geometry->can_cast_shadows);
    EXPECT_TRUE(geometry->material_is_animated);
    vs->instance_set_base(instance, RID());
    EXPECT_EQ(vs->get_instance_record(instance)->base_data, nullptr);
    EXPECT_EQ(vs->get_instance_record(instance)->base_type, VisualServer::INSTANCE_NONE);
    vs->free(instance);
    vs->free(mesh);
}

TEST_F(VisualServerSceneTest, LightmapCaptureLinksGoWithEitherSide) {
    const RID capture_base = vs->lightmap_capture_create();
    const RID capture = vs->instance_create2(capture_base, RID());
    const RID mesh = vs->mesh_create();
    const RID geometry = vs->instance_create2(mesh, RID());
    {
        ReportCounter reports;
        vs->instance_set_use_lightmap(geometry, geometry, RID()); // not a capture
        EXPECT_EQ(reports.count(), 1);
    }
    vs->instance_set_use_lightmap(geometry, capture, RID(), 2);
    const VisualServerScene::Instance *record = vs->get_instance_record(geometry);
    EXPECT_EQ(record->lightmap_capture, capture);
    EXPECT_EQ(record->lightmap_slice, 2);
    EXPECT_TRUE(record->baked_light);
    const auto *capture_data = static_cast<const VisualServerScene::InstanceLightmapCaptureData *>(
        vs->get_instance_record(capture)->base_data);
    EXPECT_TRUE(capture_data->users.has(const_cast<VisualServerScene::Instance *>(record)));

    // Freeing the capture leaves the geometry without one.
    vs->free(capture);
    EXPECT_FALSE(record->lightmap_capture.is_valid());

    // Freeing a geometry takes it out of its capture's users.
    const RID capture2 = vs->instance_create2(capture_base, RID());
    vs->instance_set_use_lightmap(geometry, capture2, RID());
    vs->free(geometry);
    capture_data = static_cast<const VisualServerScene::InstanceLightmapCaptureData *>(
        vs->get_instance_record(capture2)->base_data);
    EXPECT_EQ(capture_data->users.size(), 0);
    vs->free(capture2);
    vs->free(mesh);
    vs->free(capture_base);
}

} // namespace
