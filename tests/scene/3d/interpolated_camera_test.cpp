/*
 * Checks how InterpolatedCamera picks its kind of processing, how far a tick carries it towards
 * its target, and how it stores or refuses a target. The fixture puts the camera and its goal side
 * by side under the root, linked by a relative path with interpolation still off. Movement tests
 * switch to physics processing, enable interpolation and then step physics frames, so that each
 * tick has a known length.
 */
#include "scene/3d/interpolated_camera.h"

#include <gtest/gtest.h>

#include "tests/scene/3d/physics_test_utils.h"
#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// root ─ Glider (an InterpolatedCamera at the origin)
//      └ Goal (a Camera at (10, 0, 0))
class InterpolatedCameraTest : public SceneTreeTest {
protected:
    InterpolatedCamera *glider = nullptr;
    Camera *goal = nullptr;

    void SetUp() override {
        SceneTreeTest::SetUp();
        glider = memnew(InterpolatedCamera);
        glider->set_name("Glider");
        root()->add_child(glider);
        goal = memnew(Camera);
        goal->set_name("Goal");
        goal->set_translation(Vector3(10, 0, 0));
        root()->add_child(goal);
        // The path is relative to the glider: up to the root, then down to its sibling.
        glider->set_target_path(NodePath("../Goal"));
    }
};

TEST_F(InterpolatedCameraTest, ProcessingFollowsEnabledAndTheProcessMode) {
    // This instance never enters the tree. It shows the defaults without the target path set by
    // the fixture, and the test deletes it.
    InterpolatedCamera *fresh = Object::cast_to<InterpolatedCamera>(ClassDB::instance("InterpolatedCamera"));
    ASSERT_NE(fresh, nullptr);
    EXPECT_FLOAT_EQ(fresh->get_speed(), 1);
    EXPECT_FALSE(fresh->is_interpolation_enabled());
    EXPECT_EQ(fresh->get_process_mode(), InterpolatedCamera::INTERPOLATED_CAMERA_PROCESS_IDLE);
    EXPECT_TRUE(fresh->get_target_path().is_empty());
    memdelete(fresh);

    // In the tree and disabled: no processing of either kind.
    EXPECT_FALSE(glider->is_processing_internal());
    EXPECT_FALSE(glider->is_physics_processing_internal());

    // Disabled, a mode change is only stored.
    glider->set_process_mode(InterpolatedCamera::INTERPOLATED_CAMERA_PROCESS_PHYSICS);
    EXPECT_FALSE(glider->is_processing_internal());
    EXPECT_FALSE(glider->is_physics_processing_internal());
    glider->set_process_mode(InterpolatedCamera::INTERPOLATED_CAMERA_PROCESS_IDLE);

    glider->set_interpolation_enabled(true);
    EXPECT_TRUE(glider->is_processing_internal());
    EXPECT_FALSE(glider->is_physics_processing_internal());
    glider->set_process_mode(InterpolatedCamera::INTERPOLATED_CAMERA_PROCESS_PHYSICS);
    EXPECT_FALSE(glider->is_processing_internal());
    EXPECT_TRUE(glider->is_physics_processing_internal());

    ReportCounter reports;
    // A mode outside the enum gives one report and leaves the physics mode in place.
    glider->set_process_mode(InterpolatedCamera::InterpolatedCameraProcessMode(5));
    EXPECT_EQ(reports.count(), 1);
    EXPECT_EQ(glider->get_process_mode(), InterpolatedCamera::INTERPOLATED_CAMERA_PROCESS_PHYSICS);

    glider->set_interpolation_enabled(false);
    EXPECT_FALSE(glider->is_physics_processing_internal());
}

// Each tick covers speed × tick time of the remaining way; a camera target with the same
// projection blends the lens too, with another projection only the transform moves.
TEST_F(InterpolatedCameraTest, EachTickMovesAFractionOfTheWay) {
    // 30 / 60 = 0.5 per tick, so x goes 0, 5, 7.5, 8.75. The lens halves its gap in the same way:
    // field of view 70 to 80, near plane 0.05 to 0.55, far plane 100 to 150.
    glider->set_speed(30); // × 1/60 s: half the way per physics tick
    glider->set_process_mode(InterpolatedCamera::INTERPOLATED_CAMERA_PROCESS_PHYSICS);
    glider->set_interpolation_enabled(true);
    goal->set_perspective(90, 1.05f, 200); // the glider starts at 70, 0.05, 100
    physics_frame(tree);
    EXPECT_NEAR(glider->get_global_transform().origin.x, 5, 1e-4f);
    EXPECT_NEAR(glider->get_fov(), 80, 1e-3f);
    EXPECT_NEAR(glider->get_znear(), 0.55f, 1e-5f);
    EXPECT_NEAR(glider->get_zfar(), 150, 1e-3f);
    physics_frame(tree);
    EXPECT_NEAR(glider->get_global_transform().origin.x, 7.5f, 1e-4f);

    // The second perspective tick brought the field of view from 80 to 85. With an orthogonal goal
    // it must stay there, while x still covers half of the remaining 2.5.
    goal->set_orthogonal(4, 1, 50);
    physics_frame(tree);
    EXPECT_NEAR(glider->get_global_transform().origin.x, 8.75f, 1e-4f);
    EXPECT_NEAR(glider->get_fov(), 85, 1e-3f); // unchanged since the last perspective tick
    EXPECT_EQ(glider->get_projection(), Camera::PROJECTION_PERSPECTIVE);

    // A fraction above 1 overshoots.
    glider->set_speed(120); // 2 per tick
    physics_frame(tree);
    EXPECT_NEAR(glider->get_global_transform().origin.x, 8.75f + 2 * (10 - 8.75f), 1e-3f);

    // A path that names no Spatial: the ticks do nothing.
    glider->set_target_path(NodePath("../Nowhere"));
    // The glider stands at 11.25 and not on the goal, so a tick that still followed the old target
    // would move it and be noticed.
    const Vector3 before = glider->get_global_transform().origin;
    physics_frame(tree);
    EXPECT_EQ(glider->get_global_transform().origin, before);
}

TEST_F(InterpolatedCameraTest, SetTargetStoresThePathOrRefuses) {
    Spatial *other = memnew(Spatial);
    other->set_name("Other");
    goal->add_child(other);
    // Only a path is kept, worked out from the glider to the node, which is why a grandchild of
    // the root reads as a route through Goal.
    glider->set_target(other);
    EXPECT_EQ(text(String(glider->get_target_path())), "../Goal/Other");

    Node *plain = memnew(Node);
    root()->add_child(plain);
    ReportCounter reports;
    const Variant nil;
    const Variant plain_node = plain;
    // Both calls go through the binding and count as successful calls, because the refusal happens
    // inside the methods. Nil is stopped in _set_target; the plain Node gets past that check, but
    // it is no Spatial and reaches set_target as null.
    for (const Variant *argument : {&nil, &plain_node}) {
        Variant::CallError error;
        (void)glider->call("set_target", &argument, 1, error);
        EXPECT_EQ(error.error, Variant::CallError::CALL_OK);
    }
    ASSERT_EQ(reports.count(), 2);
    EXPECT_EQ(reports.error(0), "Parameter \"p_target\" is null.");
    EXPECT_EQ(reports.reports()[0].function, "_set_target");
    EXPECT_EQ(reports.error(1), "Parameter \"p_target\" is null.");
    EXPECT_EQ(reports.reports()[1].function, "set_target");
    // Neither refusal may clear or replace the path stored before.
    EXPECT_EQ(text(String(glider->get_target_path())), "../Goal/Other");
}

} // namespace
