#include "scene/3d/camera.h"

#include <gtest/gtest.h>

#include "core/config/engine.h"

#include "scene/3d/physics_body.h"
#include "scene/3d/visibility_notifier.h"
#include "scene/resources/box_shape.h"
#include "scene/main/viewport.h"
#include "servers/visual/visual_server_globals.h"
#include "servers/visual/visual_server_scene.h"
#include "servers/visual/visual_server_viewport.h"
#include "tests/scene/3d/physics_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// A Camera that logs when it gains and loses its viewport's current role ("A:50", "A:51").
class ProbeCamera : public Camera {
    VXCLASS(ProbeCamera, Camera);

protected:
    void _notification(int p_what) {
        if (p_what == NOTIFICATION_BECAME_CURRENT || p_what == NOTIFICATION_LOST_CURRENT) {
            event_log().add(text(String(get_name())) + ":" + std::to_string(p_what));
        }
    }
};

VisualServerScene::Camera *server_camera(const Camera *p_camera) {
    return VisualComponents::scene->camera_owner.get(p_camera->get_camera_rid());
}

RID attached_camera(const Viewport *p_viewport) {
    return VisualComponents::viewport->viewport_owner.get(p_viewport->get_viewport_rid())->camera;
}

class CameraTest : public SceneTreeTest {
protected:
    void SetUp() override {
        SceneTreeTest::SetUp();
        if (!ClassDB::class_exists("ProbeCamera")) {
            ClassDB::register_class<ProbeCamera>();
        }
    }
    ProbeCamera *camera(const char *p_name, Node *p_parent) {
        ProbeCamera *c = memnew(ProbeCamera);
        c->set_name(p_name);
        if (p_parent) {
            p_parent->add_child(c);
        }
        return c;
    }
};

TEST_F(CameraTest, NewCameraHoldsItsDefaultsAndHasSentThem) {
    Camera *c = memnew(Camera);
    EXPECT_EQ(c->get_projection(), Camera::PROJECTION_PERSPECTIVE);
    EXPECT_EQ(c->get_fov(), 70.0f);
    EXPECT_EQ(c->get_znear(), 0.05f);
    EXPECT_EQ(c->get_zfar(), 100.0f);
    EXPECT_EQ(c->get_size(), 1.0f);
    EXPECT_EQ(c->get_keep_aspect_mode(), Camera::KEEP_HEIGHT);
    EXPECT_EQ(c->get_cull_mask(), 1048575u);
    EXPECT_FALSE(c->is_current());
    const VisualServerScene::Camera *rec = server_camera(c);
    ASSERT_NE(rec, nullptr);
    EXPECT_EQ(rec->type, VisualServerScene::Camera::PERSPECTIVE);
    EXPECT_EQ(rec->fov, 70.0f);
    EXPECT_EQ(rec->visible_layers, 1048575u);
    const RID rid = c->get_camera_rid();
    memdelete(c);
    EXPECT_EQ(VisualComponents::scene->camera_owner.get(rid), nullptr); // freed with the node
}

TEST_F(CameraTest, ProjectionIsSentWhenItChangesOrAFieldSetterForcesIt) {
    Camera *c = memnew(Camera);
    VisualServerScene::Camera *rec = server_camera(c);
    rec->fov = 1; // a marker: whatever reaches the server overwrites it
    c->set_perspective(70, 0.05f, 100);
    EXPECT_EQ(rec->fov, 1.0f); // unchanged values: nothing sent
    c->set_fov(70);
    EXPECT_EQ(rec->fov, 70.0f); // the same value, but the setter forces the update

    // Perspective mode keeps a new size for later; switching sends it.
    c->set_size(5);
    EXPECT_EQ(c->get_size(), 5.0f);
    EXPECT_EQ(rec->type, VisualServerScene::Camera::PERSPECTIVE);
    c->set_projection(Camera::PROJECTION_ORTHOGONAL);
    EXPECT_EQ(rec->type, VisualServerScene::Camera::ORTHOGONAL);
    EXPECT_EQ(rec->size, 5.0f);
    c->set_projection(Camera::Projection(3)); // silently ignored
    EXPECT_EQ(c->get_projection(), Camera::PROJECTION_ORTHOGONAL);

    c->set_frustum(2, Vector2(0.5f, 0.25f), 1, 50);
    EXPECT_EQ(rec->type, VisualServerScene::Camera::FRUSTUM);
    EXPECT_EQ(rec->offset, Vector2(0.5f, 0.25f));
    EXPECT_EQ(rec->zfar, 50.0f);
    memdelete(c);
}

TEST_F(CameraTest, RangeChecksReportAndKeepTheOldValue) {
    Camera *c = memnew(Camera);
    {
        ReportCounter reports;
        c->set_size(0.0005f);
        c->set_fov(180);
        c->set_cull_mask_bit(32, true);
        EXPECT_FALSE(c->get_cull_mask_bit(-1));
        ASSERT_EQ(reports.count(), 4);
        EXPECT_EQ(reports.error(0), "Condition \"p_size < 0.001 || p_size > 16384\" is true.");
        EXPECT_EQ(reports.error(1), "Condition \"p_fov < 1 || p_fov > 179\" is true.");
    }
    EXPECT_EQ(c->get_size(), 1.0f);
    EXPECT_EQ(c->get_fov(), 70.0f);
    EXPECT_EQ(c->get_cull_mask(), 0xfffffu);
    c->set_size(16384);
    EXPECT_EQ(c->get_size(), 16384.0f);
    c->set_cull_mask_bit(31, true);
    EXPECT_EQ(c->get_cull_mask(), 0x800fffffu);
    EXPECT_EQ(server_camera(c)->visible_layers, 0x800fffffu);
    EXPECT_TRUE(c->get_cull_mask_bit(31));
    memdelete(c);
}

TEST_F(CameraTest, MakingAnotherCameraCurrentHandsTheRoleOver) {
    ProbeCamera *a = camera("A", root());
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"A:50"})); // the first camera takes it
    ProbeCamera *b = camera("B", root());
    EXPECT_TRUE(a->is_current());
    EXPECT_FALSE(b->is_current());
    EXPECT_EQ(root()->get_camera(), a);
    EXPECT_EQ(attached_camera(root()), a->get_camera_rid());

    event_log().clear();
    b->make_current();
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"A:51", "B:50"}));
    EXPECT_EQ(root()->get_camera(), b);
    EXPECT_EQ(attached_camera(root()), b->get_camera_rid());

    // Clearing hands the role to the other camera, or with false to none.
    b->clear_current();
    EXPECT_EQ(root()->get_camera(), a);
    a->clear_current(false);
    EXPECT_EQ(root()->get_camera(), nullptr);
    EXPECT_EQ(attached_camera(root()), RID());
    a->set_current(true);
    EXPECT_EQ(root()->get_camera(), a);
}

TEST_F(CameraTest, CurrentCameraThatLeavesHandsOnAndTakesItBackOnReturn) {
    ProbeCamera *a = camera("A", root());
    ProbeCamera *b = camera("B", root());
    event_log().clear();
    root()->remove_child(a);
    EXPECT_EQ(event_log().events, (std::vector<std::string>{"A:51", "B:50"}));
    EXPECT_EQ(root()->get_camera(), b);
    EXPECT_TRUE(a->is_current()); // outside the tree: its own wish, kept
    root()->add_child(a);
    EXPECT_EQ(root()->get_camera(), a);

    // A camera that was not current leaves with its flag cleared.
    root()->remove_child(b);
    EXPECT_FALSE(b->is_current());
    root()->add_child(b);
    EXPECT_EQ(root()->get_camera(), a);

    // The last camera leaving leaves the viewport without one.
    root()->remove_child(b);
    root()->remove_child(a);
    EXPECT_EQ(root()->get_camera(), nullptr);
    EXPECT_EQ(attached_camera(root()), RID());
    memdelete(a);
    memdelete(b);
}

TEST_F(CameraTest, MakeCurrentOutsideTheTreeOnlySetsTheFlag) {
    ProbeCamera *a = camera("A", root());
    ProbeCamera *b = camera("B", nullptr);
    b->make_current();
    EXPECT_TRUE(b->is_current());
    EXPECT_EQ(root()->get_camera(), a);
    root()->add_child(b); // flagged: takes the role on entering the world
    EXPECT_EQ(root()->get_camera(), b);
}

TEST_F(CameraTest, CurrentCameraIsInItsWorldsNotifierIndex) {
    WorldNotifierIndex *index = root()->get_world()->get_notifier_index();
    ProbeCamera *a = camera("A", root());
    ProbeCamera *b = camera("B", root());
    ReportCounter reports;
    index->_add_camera(a); // already there
    index->_remove_camera(b); // never there
    b->make_current();
    index->_add_camera(b);
    index->_remove_camera(a);
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Condition \"cameras.has(p_camera)\" is true.");
    EXPECT_EQ(reports.error(1), "Condition \"!cameras.has(p_camera)\" is true.");
    EXPECT_EQ(reports.error(2), "Condition \"cameras.has(p_camera)\" is true.");
    EXPECT_EQ(reports.error(3), "Condition \"!cameras.has(p_camera)\" is true.");
}

TEST_F(CameraTest, TransformReachesTheServerWithOffsetsAndWithoutScale) {
    Camera *c = camera("A", root());
    c->set_transform(Transform(Basis().scaled(Vector3(2, 2, 2)), Vector3(1, 2, 3)));
    c->set_h_offset(1);
    c->set_v_offset(0.5f);
    tree->flush_transform_notifications();
    EXPECT_EQ(server_camera(c)->transform, Transform(Basis(), Vector3(2, 2.5f, 3)));
    EXPECT_EQ(c->get_camera_transform(), Transform(Basis(), Vector3(2, 2.5f, 3)));
}

TEST_F(CameraTest, DopplerTrackingFollowsTheTransformOnceSwitchedOn) {
    Engine *own_engine = Engine::get_singleton() ? nullptr : memnew(Engine);
    Engine *engine = Engine::get_singleton();
    const uint64_t saved_ticks = engine->get_frame_ticks();
    Camera *c = camera("A", root());
    engine->set_frame_ticks(1000000);
    c->set_translation(Vector3(5, 0, 0));
    tree->flush_transform_notifications();
    EXPECT_EQ(c->get_doppler_tracked_velocity(), Vector3()); // off: nothing tracked
    c->set_doppler_tracking(Camera::DOPPLER_TRACKING_IDLE_STEP); // restarts at (5, 0, 0)
    engine->set_frame_ticks(1100000);
    c->set_translation(Vector3(6, 0, 0));
    tree->flush_transform_notifications();
    EXPECT_NEAR(c->get_doppler_tracked_velocity().x, 10, 1e-3f);
    c->set_doppler_tracking(Camera::DOPPLER_TRACKING_IDLE_STEP); // the same value: no restart
    EXPECT_NEAR(c->get_doppler_tracked_velocity().x, 10, 1e-3f);
    engine->set_frame_ticks(saved_ticks);
    if (own_engine) {
        memdelete(own_engine);
    }
}

// A camera at the origin looking down -Z in a viewport of its own size.
class CameraQueryTest : public CameraTest {
protected:
    Viewport *view = nullptr;
    Camera *cam = nullptr;
    void SetUp() override {
        CameraTest::SetUp();
        view = memnew(Viewport);
        root()->add_child(view);
        cam = memnew(Camera);
        view->add_child(cam);
    }
};

void expect_near(const Vector3 &p_actual, const Vector3 &p_expected) {
    EXPECT_NEAR(p_actual.x, p_expected.x, 1e-4f);
    EXPECT_NEAR(p_actual.y, p_expected.y, 1e-4f);
    EXPECT_NEAR(p_actual.z, p_expected.z, 1e-4f);
}

TEST_F(CameraQueryTest, PerspectiveRaysStartAtTheEyeAndPointsProjectBack) {
    view->set_size(Size2(100, 100));
    cam->set_fov(90);
    expect_near(cam->project_local_ray_normal(Vector2(50, 50)), Vector3(0, 0, -1));
    // The left edge of a 90 degree square view: 45 degrees off the axis.
    expect_near(cam->project_ray_normal(Vector2(0, 50)), Vector3(-Math_SQRT12, 0, -Math_SQRT12));
    const Vector2 centre = cam->unproject_position(Vector3(0, 0, -10));
    EXPECT_NEAR(centre.x, 50, 1e-3f);
    EXPECT_NEAR(centre.y, 50, 1e-3f);
    EXPECT_EQ(cam->project_ray_origin(Vector2(10, 90)), Vector3());
    cam->set_h_offset(2);
    EXPECT_EQ(cam->project_ray_origin(Vector2(10, 90)), Vector3(2, 0, 0));
    EXPECT_EQ(cam->project_position(Vector2(10, 90), 0), Vector3()); // the node's origin, no offset
    expect_near(cam->project_position(Vector2(50, 50), 4), Vector3(2, 0, -4));
    EXPECT_TRUE(cam->is_position_behind(Vector3(0, 0, -0.01f))); // nearer than the near distance
    EXPECT_FALSE(cam->is_position_behind(Vector3(0, 0, -1)));
    EXPECT_TRUE(cam->is_position_behind(Vector3(0, 0, 1)));
}

TEST_F(CameraQueryTest, OrthogonalAndFrustumModesMixTheirProjections) {
    view->set_size(Size2(200, 100));
    cam->set_orthogonal(10, 0.05f, 100);
    expect_near(cam->project_ray_origin(Vector2(0, 0)), Vector3(-10, 5, -0.05f));
    EXPECT_EQ(cam->project_local_ray_normal(Vector2(3, 70)), Vector3(0, 0, -1));
    cam->set_keep_aspect_mode(Camera::KEEP_WIDTH); // size is the width now
    expect_near(cam->project_ray_origin(Vector2(0, 0)), Vector3(-5, 2.5f, -0.05f));

    // Frustum mode: ray origins as orthogonal, ray directions as perspective.
    cam->set_keep_aspect_mode(Camera::KEEP_HEIGHT);
    cam->set_frustum(10, Vector2(), 0.05f, 100);
    expect_near(cam->project_ray_origin(Vector2(0, 0)), Vector3(-10, 5, -0.05f));
    expect_near(cam->project_local_ray_normal(Vector2(100, 50)), Vector3(0, 0, -1));
    EXPECT_NE(cam->project_local_ray_normal(Vector2(0, 50)).x, 0.0f);
}

TEST_F(CameraQueryTest, FrustumAndNearPlanePoints) {
    view->set_size(Size2(100, 100));
    const Vector<Plane> planes = cam->get_frustum();
    ASSERT_EQ(planes.size(), 6);
    expect_near(planes[0].normal, Vector3(0, 0, 1)); // the near plane first
    EXPECT_NEAR(planes[0].d, -0.05f, 1e-5f);
    const Vector<Vector3> points = cam->get_near_plane_points();
    ASSERT_EQ(points.size(), 5);
    EXPECT_EQ(points[0], Vector3());
    for (int i = 1; i < 5; i++) {
        EXPECT_NEAR(points[i].z, -0.05f, 1e-5f);
    }
}

TEST_F(CameraQueryTest, QueriesOutsideTheTreeOrOfAFlatViewReport) {
    Camera *loose = memnew(Camera);
    {
        ReportCounter reports;
        EXPECT_EQ(loose->project_ray_origin(Vector2(1, 1)), Vector3());
        EXPECT_EQ(loose->project_ray_normal(Vector2(1, 1)), Vector3());
        EXPECT_EQ(loose->unproject_position(Vector3(0, 0, -1)), Vector2());
        EXPECT_EQ(loose->project_position(Vector2(1, 1), 2), Vector3());
        EXPECT_TRUE(loose->get_frustum().empty());
        EXPECT_TRUE(loose->get_near_plane_points().empty());
        // Six queries report; the ray normal adds the global transform's own report.
        ASSERT_EQ(reports.count(), 7);
        EXPECT_EQ(reports.error(0), "Condition \"!is_inside_tree()\" is true. Returned: Vector3()");
    }
    memdelete(loose);
    view->set_size(Size2(100, 0));
    cam->set_orthogonal(10, 0.05f, 100);
    ReportCounter reports;
    EXPECT_EQ(cam->project_ray_origin(Vector2(1, 1)), Vector3());
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"viewport_size.y == 0\" is true. Returned: Vector3()");
}

// -- ClippedCamera ----------------------------------------------------------------------------------

// root ─ Parent (at the origin) ─ Clipped (at (0, 0, 5), looking along -z at the parent)
//      └ Wall: a static box whose faces stand at z 2.75 and 4.75, between the two
class ClippedCameraTest : public SceneTreeTest {
protected:
    Spatial *parent = nullptr;
    ClippedCamera *clipped = nullptr;
    StaticBody *wall = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        parent = memnew(Spatial);
        root()->add_child(parent);
        clipped = memnew(ClippedCamera);
        clipped->set_translation(Vector3(0, 0, 5));
        parent->add_child(clipped);
        Ref<BoxShape> box;
        box.instance();
        box->set_extents(Vector3(5, 5, 1));
        wall = memnew(StaticBody);
        wall->add_child(shape_node(box));
        wall->set_translation(Vector3(0, 0, 3.75f));
        root()->add_child(wall);
    }
    void frames(int p_count) {
        for (int i = 0; i < p_count; i++) {
            physics_frame(tree);
        }
    }
};

TEST_F(ClippedCameraTest, NewCameraDefaults) {
    ClippedCamera *fresh = Object::cast_to<ClippedCamera>(ClassDB::instance("ClippedCamera"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_FLOAT_EQ(fresh->get_margin(), 0);
    EXPECT_EQ(fresh->get_process_mode(), ClippedCamera::CLIP_PROCESS_PHYSICS);
    EXPECT_EQ(fresh->get_collision_mask(), 1u);
    EXPECT_FALSE(fresh->is_clip_to_areas_enabled());
    EXPECT_TRUE(fresh->is_clip_to_bodies_enabled());
    EXPECT_FLOAT_EQ(fresh->get_clip_offset(), 0);
    EXPECT_TRUE(fresh->is_physics_processing_internal());
    EXPECT_FALSE(fresh->is_processing_internal());
    EXPECT_FALSE(fresh->is_local_transform_notification_enabled());
    memdelete(fresh);
}

// The view is pulled forward to where the swept near-plane pyramid stops short of the wall: the
// pyramid's apex leads, from the parent's plane (z 0) toward the camera (z 5), and meets the
// wall's face at z 2.75, so the offset is about 5 - 2.75.
TEST_F(ClippedCameraTest, AWallBetweenParentAndCameraPullsTheViewForward) {
    frames(2);
    EXPECT_NEAR(clipped->get_clip_offset(), 2.25f, 0.05f);
    const Transform view = clipped->get_camera_transform();
    EXPECT_NEAR(view.origin.z, 5 - clipped->get_clip_offset(), 1e-4f);
    EXPECT_NEAR(clipped->get_global_transform().origin.z, 5, 1e-6f); // the node itself stays
    EXPECT_NEAR(clipped->project_ray_origin(Vector2(512, 300)).z, view.origin.z, 1e-3f);

    clipped->add_exception(wall);
    frames(1);
    EXPECT_FLOAT_EQ(clipped->get_clip_offset(), 0);
    clipped->remove_exception(wall);
    frames(1);
    EXPECT_NEAR(clipped->get_clip_offset(), 2.25f, 0.05f);

    // Turned to look away from its parent, the camera lies beyond the parent's plane: the offset
    // keeps its last value.
    clipped->set_rotation(Vector3(0, Math_PI, 0));
    const float frozen = clipped->get_clip_offset();
    frames(1);
    EXPECT_FLOAT_EQ(clipped->get_clip_offset(), frozen);
}

// A wall of 0.5 with the same near face: the pyramid swept from z 0 to 5 is placed beyond it at
// the search's first steps, and must still stop at the face.
TEST_F(ClippedCameraTest, AThinWallPullsTheViewForwardAsAThickOneDoes) {
    Ref<BoxShape> slab;
    slab.instance();
    slab->set_extents(Vector3(5, 5, 0.25f));
    Object::cast_to<CollisionShape>(wall->get_child(0))->set_shape(slab);
    wall->set_translation(Vector3(0, 0, 3));
    frames(2);
    EXPECT_NEAR(clipped->get_clip_offset(), 2.25f, 0.05f);
}

TEST_F(ClippedCameraTest, ClippingNeedsASpatialParentAndFollowsTheProcessMode) {
    // Under a plain node nothing is ever clipped.
    Node *plain = memnew(Node);
    root()->add_child(plain);
    clipped->get_parent()->remove_child(clipped);
    plain->add_child(clipped);
    frames(2);
    EXPECT_FLOAT_EQ(clipped->get_clip_offset(), 0);
    plain->remove_child(clipped);
    parent->add_child(clipped);

    clipped->set_process_mode(ClippedCamera::CLIP_PROCESS_IDLE);
    EXPECT_TRUE(clipped->is_processing_internal());
    EXPECT_FALSE(clipped->is_physics_processing_internal());
    tree->idle(1.0f / 60); // the idle tick alone clips now
    EXPECT_NEAR(clipped->get_clip_offset(), 2.25f, 0.05f);

    ReportCounter reports;
    clipped->set_process_mode(ClippedCamera::ProcessMode(2));
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(clipped->get_process_mode(), ClippedCamera::CLIP_PROCESS_IDLE);
    EXPECT_TRUE(clipped->is_processing_internal());
    memdelete(plain);
}

TEST_F(ClippedCameraTest, AnExcludedBodyFreedLaterLeavesTheOtherExceptionsInPlace) {
    // "gone" is excepted first, with an id below the screen's, so every lookup in the exceptions
    // passes it; once freed, its memory goes to the body made next. The screen, a slab between the
    // parent and the wall whose face toward the parent stands at z 1.4, stays excepted: the view
    // is pulled only to the wall beyond it.
    Ref<BoxShape> cube;
    cube.instance();
    StaticBody *gone = memnew(StaticBody);
    gone->add_child(shape_node(cube));
    gone->set_translation(Vector3(100, 0, 0));
    root()->add_child(gone);
    Ref<BoxShape> slab;
    slab.instance();
    slab->set_extents(Vector3(5, 5, 0.1f));
    StaticBody *screen = memnew(StaticBody);
    screen->add_child(shape_node(slab));
    screen->set_translation(Vector3(0, 0, 1.5f));
    root()->add_child(screen);
    clipped->add_exception(gone);
    clipped->add_exception(screen);
    const RID gone_rid = gone->get_rid();
    memdelete(gone);
    StaticBody *newcomer = memnew(StaticBody);
    newcomer->add_child(shape_node(cube));
    newcomer->set_translation(Vector3(-100, 0, 0));
    root()->add_child(newcomer);
    frames(2);
    EXPECT_NEAR(clipped->get_clip_offset(), 2.25f, 0.05f);

    clipped->remove_exception_rid(gone_rid); // found by the id it carries
    clipped->remove_exception(screen);
    frames(1);
    EXPECT_NEAR(clipped->get_clip_offset(), 5 - 1.4f, 0.05f);
}

TEST_F(ClippedCameraTest, ExceptionsAndMaskBits) {
    Spatial *not_physical = memnew(Spatial);
    {
        ReportCounter reports;
        clipped->add_exception(not_physical); // ignored silently
        clipped->add_exception_rid(wall->get_rid());
        clipped->add_exception_rid(wall->get_rid()); // a set: one entry
        clipped->remove_exception_rid(RID());        // absent: nothing
        EXPECT_EQ(reports.count(), 0);
    }
    frames(2);
    EXPECT_FLOAT_EQ(clipped->get_clip_offset(), 0);
    clipped->remove_exception_rid(wall->get_rid());
    frames(1);
    EXPECT_GT(clipped->get_clip_offset(), 2);
    clipped->add_exception(wall);
    clipped->clear_exceptions();
    frames(1);
    EXPECT_GT(clipped->get_clip_offset(), 2);
    memdelete(not_physical);

    ReportCounter reports;
    clipped->add_exception(nullptr);
    clipped->remove_exception(nullptr);
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.last().error, "Parameter \"p_object\" is null.");

    clipped->set_collision_mask_bit(3, true);
    EXPECT_EQ(clipped->get_collision_mask(), 9u);
    EXPECT_TRUE(clipped->get_collision_mask_bit(3));
    clipped->set_collision_mask_bit(0, false);
    EXPECT_EQ(clipped->get_collision_mask(), 8u);
    clipped->set_collision_mask_bit(32, true);
    EXPECT_FALSE(clipped->get_collision_mask_bit(-1));
    ASSERT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(2), "Index p_bit = 32 is out of bounds (32 = 32).");
    EXPECT_EQ(reports.last().message, "Collision mask bit must be between 0 and 31 inclusive.");
    EXPECT_EQ(clipped->get_collision_mask(), 8u);
}

} // namespace
