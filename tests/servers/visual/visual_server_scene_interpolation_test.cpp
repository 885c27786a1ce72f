// Physics interpolation of the scene's instances and cameras, driven the way the scene tree drives
// it: interpolation_tick at the start of every physics tick, interpolation_frame at the end of
// every idle frame, the engine's fraction telling how far into the tick a frame is.

#include "servers/visual/visual_server_scene.h"

#include <gtest/gtest.h>

#include "core/config/engine.h"
#include "core/math/transform_interpolator.h"
#include "tests/servers/visual/interpolating_storage.h"
#include "tests/servers/visual/raster_fixture.h"

namespace {

void expect_basis_near(const Basis &p_actual, const Basis &p_expected) {
    for (int r = 0; r < 3; r++) {
        for (int c = 0; c < 3; c++) {
            EXPECT_NEAR(p_actual.elements[r][c], p_expected.elements[r][c], 1e-5) << "row " << r << " column " << c;
        }
    }
}

class SceneInterpolationTest : public RasterFixture {
protected:
    Engine *own_engine = nullptr; // when the binary runs without one
    RID scenario;
    RID mesh;
    RID instance;

    void SetUp() override {
        RasterFixture::SetUp();
        if (!Engine::get_singleton()) {
            own_engine = memnew(Engine);
        }
        vs->set_physics_interpolation_enabled(true);
        scenario = vs->scenario_create();
        mesh = vs->mesh_create();
        instance = vs->instance_create2(mesh, scenario);
    }
    void TearDown() override {
        vs->free(instance);
        vs->free(mesh);
        vs->free(scenario);
        Engine::get_singleton()->set_physics_interpolation_fraction(0);
        if (own_engine) {
            memdelete(own_engine);
        }
        RasterFixture::TearDown();
    }

    const VisualServerScene::Instance *record() const { return vs->get_instance_record(instance); }
    VisualServerScene::InterpolationData &lists() const { return scene()->interpolation; }
    void frame(float p_fraction, bool p_will_draw = true) {
        Engine::get_singleton()->set_physics_interpolation_fraction(p_fraction);
        vs->interpolation_frame(p_will_draw);
    }
    // Starts the instance at rest at p_transform: set, teleported, and two ticks on (the second
    // takes it off the interpolate list).
    void settle_at(const Transform &p_transform) {
        vs->instance_set_transform(instance, p_transform);
        vs->instance_reset_physics_interpolation(instance);
        frame(0);
        vs->interpolation_tick();
        vs->interpolation_tick();
        ASSERT_FALSE(record()->on_interpolate_list);
        ASSERT_EQ(record()->transform, p_transform);
    }
};

TEST_F(SceneInterpolationTest, AMovedInstanceIsBlendedUntilItRestsAgain) {
    const Transform start(Basis(), Vector3(2, 0, 0));
    settle_at(start);

    // One tick's move: a quarter turn about y and four units along x.
    const Transform moved(Basis(Vector3(0, 1, 0), Math_PI / 2), Vector3(6, 0, 0));
    vs->instance_set_transform(instance, moved);
    EXPECT_EQ(record()->interpolation_method, BASIS_INTERPOLATION_SLERP);
    EXPECT_EQ(record()->transform, start); // the drawn transform waits for the frame

    frame(0.5f);
    EXPECT_NEAR(record()->transform.origin.x, 4.0f, 1e-6);
    expect_basis_near(record()->transform.basis, Basis(Vector3(0, 1, 0), Math_PI / 4));
    frame(0.25f);
    EXPECT_NEAR(record()->transform.origin.x, 3.0f, 1e-6);
    expect_basis_near(record()->transform.basis, Basis(Vector3(0, 1, 0), Math_PI / 8));

    // Next tick, no new move: both tick transforms are the moved one, still blended.
    vs->interpolation_tick();
    EXPECT_TRUE(record()->on_interpolate_list);
    frame(0.5f);
    EXPECT_NEAR(record()->transform.origin.x, 6.0f, 1e-6);

    // The tick after settles it: drawn exactly at its last transform, no longer blended.
    vs->interpolation_tick();
    EXPECT_FALSE(record()->on_interpolate_list);
    EXPECT_EQ(lists().interpolate_list.size(), 0u);
    EXPECT_EQ(record()->transform, moved);

    // The same transform sent again is seen as no move at all.
    vs->instance_set_transform(instance, moved);
    EXPECT_FALSE(record()->on_interpolate_transform_list);
    EXPECT_EQ(lists().transform_update_list_curr->size(), 0u);
}

TEST_F(SceneInterpolationTest, AnInstanceMovedEveryTickKeepsBlendingBetweenItsLastTwoTicks) {
    settle_at(Transform());
    for (int tick = 1; tick <= 3; tick++) {
        vs->instance_set_transform(instance, Transform(Basis(), Vector3(10 * tick, 0, 0)));
        frame(0.5f);
        // From 10 * (tick - 1) to 10 * tick.
        EXPECT_NEAR(record()->transform.origin.x, 10 * tick - 5, 1e-5) << "tick " << tick;
        vs->interpolation_tick();
        EXPECT_TRUE(record()->on_interpolate_list) << "tick " << tick;
    }
    EXPECT_EQ(lists().interpolate_list.size(), 1u);
}

TEST_F(SceneInterpolationTest, AHiddenInstanceKeepsItsDrawnTransformAndResumesFromItsTicks) {
    settle_at(Transform(Basis(), Vector3(1, 0, 0)));
    vs->instance_set_visible(instance, false);
    vs->instance_set_transform(instance, Transform(Basis(), Vector3(5, 0, 0)));
    frame(0.5f);
    EXPECT_FALSE(record()->on_interpolate_list);
    EXPECT_EQ(record()->transform.origin, Vector3(1, 0, 0));

    vs->instance_set_visible(instance, true);
    EXPECT_TRUE(record()->on_interpolate_list);
    frame(0.5f);
    EXPECT_NEAR(record()->transform.origin.x, 3.0f, 1e-6);
}

TEST_F(SceneInterpolationTest, ATeleportAppliesEvenOnAnUndrawnFrameButOnlyADrawnFrameBlends) {
    settle_at(Transform());
    vs->instance_set_transform(instance, Transform(Basis(), Vector3(8, 0, 0)));
    frame(0.5f, false);
    EXPECT_EQ(record()->transform.origin, Vector3()); // nothing blended

    vs->instance_reset_physics_interpolation(instance);
    vs->instance_reset_physics_interpolation(instance); // listed twice, handled twice
    EXPECT_EQ(lists().teleport_list.size(), 2u);
    frame(0.5f, false);
    EXPECT_EQ(lists().teleport_list.size(), 0u);
    EXPECT_EQ(record()->previous_transform.origin, Vector3(8, 0, 0));
    frame(0.5f);
    EXPECT_EQ(record()->transform.origin, Vector3(8, 0, 0)); // no blend from the old place
}

TEST_F(SceneInterpolationTest, WithInterpolationOffTransformsApplyAtOnceAndResetsDoNothing) {
    vs->set_physics_interpolation_enabled(false);
    vs->instance_set_transform(instance, Transform(Basis(), Vector3(3, 0, 0)));
    EXPECT_EQ(record()->transform.origin, Vector3(3, 0, 0));
    EXPECT_EQ(record()->current_transform.origin, Vector3());
    vs->instance_reset_physics_interpolation(instance);
    const RID camera = vs->camera_create();
    vs->camera_reset_physics_interpolation(camera);
    EXPECT_EQ(lists().teleport_list.size(), 0u);
    EXPECT_EQ(lists().camera_teleport_list.size(), 0u);
    EXPECT_EQ(lists().interpolate_list.size(), 0u);

    // An instance not marked interpolated takes the plain path with interpolation on, too.
    vs->set_physics_interpolation_enabled(true);
    vs->instance_set_interpolated(instance, false);
    vs->instance_set_transform(instance, Transform(Basis(), Vector3(4, 0, 0)));
    EXPECT_EQ(record()->transform.origin, Vector3(4, 0, 0));
    EXPECT_EQ(lists().transform_update_list_curr->size(), 0u);
    vs->free(camera);
}

TEST_F(SceneInterpolationTest, CamerasAreDrawnBetweenTheirLastTwoTickTransforms) {
    const RID camera = vs->camera_create();
    const VisualServerScene::Camera *cam = vs->get_camera_record(camera);
    vs->camera_set_transform(camera, Transform(Basis(), Vector3(1, 0, 0)));
    vs->interpolation_tick();
    vs->camera_set_transform(camera, Transform(Basis(), Vector3(5, 0, 0)));

    Engine::get_singleton()->set_physics_interpolation_fraction(0.5f);
    EXPECT_NEAR(scene()->camera_get_render_transform(cam).origin.x, 3.0f, 1e-6);
    vs->interpolation_tick(); // not moved in this tick: at its new transform from now on
    EXPECT_NEAR(scene()->camera_get_render_transform(cam).origin.x, 5.0f, 1e-6);
    vs->interpolation_tick();
    EXPECT_EQ(cam->transform.origin, Vector3(5, 0, 0));
    EXPECT_NEAR(scene()->camera_get_render_transform(cam).origin.x, 5.0f, 1e-6);

    // A teleported camera is drawn where it was put, without a blend.
    vs->camera_set_transform(camera, Transform(Basis(), Vector3(-3, 0, 0)));
    vs->camera_reset_physics_interpolation(camera);
    frame(0.5f);
    EXPECT_NEAR(scene()->camera_get_render_transform(cam).origin.x, -3.0f, 1e-6);

    // A camera not marked interpolated is drawn at its transform.
    vs->camera_set_interpolated(camera, false);
    vs->camera_set_transform(camera, Transform(Basis(), Vector3(9, 0, 0)));
    EXPECT_EQ(scene()->camera_get_render_transform(cam).origin, Vector3(9, 0, 0));
    vs->free(camera);
}

// The lists hold record pointers: what is freed must leave them whether interpolation is on or
// not, or turning it on again would walk a freed record.
TEST_F(SceneInterpolationTest, FreedInstancesAndCamerasLeaveEveryList) {
    const RID camera = vs->camera_create();
    vs->camera_set_transform(camera, Transform(Basis(), Vector3(1, 0, 0)));
    vs->camera_reset_physics_interpolation(camera);
    vs->camera_reset_physics_interpolation(camera);
    vs->instance_set_transform(instance, Transform(Basis(), Vector3(1, 0, 0)));
    vs->instance_reset_physics_interpolation(instance);
    vs->instance_reset_physics_interpolation(instance);
    const RID other = vs->instance_create2(mesh, scenario);
    vs->instance_set_transform(other, Transform(Basis(), Vector3(2, 0, 0)));
    vs->interpolation_tick(); // both now in the previous list as well

    vs->free(camera);
    EXPECT_EQ(lists().camera_teleport_list.size(), 0u);
    EXPECT_EQ(lists().camera_transform_update_list_prev->size(), 0u);

    vs->set_physics_interpolation_enabled(false);
    vs->free(instance);
    instance = vs->instance_create(); // for TearDown
    EXPECT_EQ(lists().teleport_list.size(), 0u);
    EXPECT_EQ(lists().interpolate_list.size(), 1u); // only the other one
    EXPECT_EQ(lists().transform_update_list_prev->size(), 1u);

    // Leaving the scenario is leaving the lists too.
    vs->instance_set_scenario(other, RID());
    EXPECT_EQ(lists().interpolate_list.size(), 0u);
    EXPECT_EQ(lists().transform_update_list_prev->size(), 0u);
    vs->set_physics_interpolation_enabled(true);
    vs->interpolation_tick();
    frame(0.5f);
    vs->free(other);
}

// The server's two steps run the storage's multimesh steps first, and nothing while the scene does
// not interpolate.
TEST_F(SceneInterpolationTest, TheServerStepsReachTheStorageOnlyWhileTheSceneInterpolates) {
    InterpolatingStorage storage;
    const RID mm = vs->multimesh_create();
    vs->multimesh_allocate(mm, 1, VisualServer::MULTIMESH_TRANSFORM_3D, VisualServer::MULTIMESH_COLOR_NONE,
                           VisualServer::MULTIMESH_CUSTOM_DATA_NONE);
    vs->multimesh_set_interpolated(mm, true);
    vs->multimesh_instance_set_transform(mm, 0, Transform(Basis(), Vector3(2, 0, 0)));

    vs->set_physics_interpolation_enabled(false);
    frame(0.5f);
    vs->interpolation_tick();
    EXPECT_EQ(storage.bulk_arrays_sent, 0);
    EXPECT_TRUE(storage.state(mm)->on_transform_update_list);

    vs->set_physics_interpolation_enabled(true);
    frame(0.5f);
    EXPECT_EQ(storage.bulk_arrays_sent, 1);
    EXPECT_FLOAT_EQ(storage.last_bulk_array[3], 1.0f);
    vs->interpolation_tick();
    EXPECT_FALSE(storage.state(mm)->on_transform_update_list);
    vs->free(mm);
}

TEST_F(SceneInterpolationTest, TheChecksumSumsTheTwelveFloatsInItsFixedOrder) {
    // Rows (1, 2, 3), (4, 5, 6), (7, 8, 9), origin (10, 11, 12):
    // ((4 + 5 + 6) + ((10 + 11 + 12) - (2 + 1 + 3))) - (7 + 8 + 9) = (15 + 27) - 24 = 18.
    const Transform t(Basis(1, 2, 3, 4, 5, 6, 7, 8, 9), Vector3(10, 11, 12));
    EXPECT_EQ(VisualServerScene::transform_checksum(t), 18.0f);
    EXPECT_EQ(VisualServerScene::transform_checksum(Transform()), -1.0f); // (1 + (0 - 1)) - 1
}

} // namespace
