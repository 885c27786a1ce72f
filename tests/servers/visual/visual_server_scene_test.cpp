#include "servers/visual/visual_server_scene.h"

#include <gtest/gtest.h>

#include "tests/servers/visual/raster_fixture.h"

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
    EXPECT_EQ(vs->get_scenario_record(scenario)->instances.size(), 1);

    vs->instance_set_scenario(instance, RID());
    EXPECT_EQ(record->scenario, nullptr);
    EXPECT_EQ(vs->get_scenario_record(scenario)->instances.size(), 0);

    // Freeing the scenario takes its instances out of it; they stay alive.
    vs->instance_set_scenario(instance, scenario);
    vs->free(scenario);
    EXPECT_EQ(record->scenario, nullptr);
    vs->free(instance);
    vs->free(mesh);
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

TEST_F(VisualServerSceneTest, CullQueriesAnswerFromTheInstanceBounds) {
    const RID scenario = vs->scenario_create();
    const RID near_instance = vs->instance_create2(RID(), scenario);
    const RID far_instance = vs->instance_create2(RID(), scenario);
    vs->instance_set_custom_aabb(near_instance, AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
    vs->instance_set_custom_aabb(far_instance, AABB(Vector3(-1, -1, -1), Vector3(2, 2, 2)));
    vs->instance_set_transform(far_instance, Transform(Basis(), Vector3(100, 0, 0)));
    vs->instance_attach_object_instance_id(near_instance, 1);
    vs->instance_attach_object_instance_id(far_instance, 2);

    const Vector<ObjectID> hits = vs->instances_cull_aabb(AABB(Vector3(-5, -5, -5), Vector3(10, 10, 10)), scenario);
    ASSERT_EQ(hits.size(), 1);
    EXPECT_EQ(hits[0], 1u);
    const Vector<ObjectID> ray = vs->instances_cull_ray(Vector3(90, 0, 0), Vector3(110, 0, 0), scenario);
    ASSERT_EQ(ray.size(), 1);
    EXPECT_EQ(ray[0], 2u);
    vs->free(near_instance);
    vs->free(far_instance);
    vs->free(scenario);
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
