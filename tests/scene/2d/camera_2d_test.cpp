/*
 * Checks how Camera2D turns its node's position, limits, smoothing, zoom and drag margins into the
 * canvas transform of its viewport. Most tests place a camera with camera_at, make it current,
 * change a setting and read the resulting origin, screen centre or target position. Some changes
 * scroll at once, while a moved node needs a frame or a forced update first. The later tests cover
 * the hand-over between cameras, the group call that tells followers about each scroll, custom
 * viewports, and calls that must be refused.
 */
#include "scene/2d/camera_2d.h"

#include <gtest/gtest.h>

#include "tests/scene/scene_test_utils.h"
#include "tests/test_utils/report_counter.h"

namespace {

// Tolerance for positions computed in single precision.
constexpr float EPS = 1e-3f;

// A follower of the camera group that frees a camera when it hears the first move.
class CameraFreer : public Node {
    VXCLASS(CameraFreer, Node);

protected:
    // The group call finds its receiver by method name, so the method has to be bound.
    static void _bind_methods() { ClassDB::bind_method("_camera_moved", &CameraFreer::_camera_moved); }

public:
    // Freed on the next move call; null means that calls are just counted.
    Camera2D *victim = nullptr;
    int calls = 0;
    void _camera_moved(const Transform2D &, const Vector2 &) {
        calls++;
        if (victim) {
            Camera2D *freed = victim;
            // Cleared before the delete, so that a further move call cannot free the same camera
            // twice.
            victim = nullptr;
            memdelete(freed);
        }
    }
};

// The root viewport shows 1024 × 600 (the tests' window).
class Camera2DTest : public SceneTreeTest {
protected:
    void SetUp() override {
        SceneTreeTest::SetUp();
        if (!ClassDB::class_exists("CameraFreer")) {
            ClassDB::register_class<CameraFreer>();
        }
    }

    // The position is set before the camera enters the tree, so its first update already sees the
    // final place. Without p_parent the camera goes under the root viewport.
    Camera2D *camera_at(const Vector2 &p_position, Node *p_parent = nullptr) {
        Camera2D *camera = memnew(Camera2D);
        camera->set_position(p_position);
        (p_parent ? p_parent : root())->add_child(camera);
        return camera;
    }
    // At zoom 1 this is the negated top-left corner of the view: a view starting at (-12, 0) gives
    // an origin of (12, 0).
    Vector2 canvas_origin() const { return root()->get_canvas_transform().get_origin(); }
};

TEST_F(Camera2DTest, ANewCameraHasItsDefaults) {
    // Created by name through ClassDB, which also proves that the class is registered and can be
    // instanced.
    Camera2D *camera = Object::cast_to<Camera2D>(ClassDB::instance("Camera2D"));
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->get_zoom(), Vector2(1, 1));
    EXPECT_EQ(camera->get_anchor_mode(), Camera2D::ANCHOR_MODE_DRAG_CENTER);
    EXPECT_FLOAT_EQ(camera->get_follow_smoothing(), 5);
    EXPECT_EQ(camera->get_limit(MARGIN_LEFT), -10000000);
    EXPECT_EQ(camera->get_limit(MARGIN_TOP), -10000000);
    EXPECT_EQ(camera->get_limit(MARGIN_RIGHT), 10000000);
    EXPECT_EQ(camera->get_limit(MARGIN_BOTTOM), 10000000);
    for (Margin margin : {MARGIN_LEFT, MARGIN_TOP, MARGIN_RIGHT, MARGIN_BOTTOM}) {
        EXPECT_FLOAT_EQ(camera->get_drag_margin(margin), 0.2f);
    }
    EXPECT_EQ(camera->get_process_mode(), Camera2D::CAMERA2D_PROCESS_IDLE);
    EXPECT_FALSE(camera->is_current());
    EXPECT_FALSE(camera->is_follow_smoothing_enabled());
    EXPECT_TRUE(camera->is_screen_drawing_enabled());
    EXPECT_FALSE(camera->is_limit_drawing_enabled());
    EXPECT_TRUE(camera->is_transform_notification_enabled());
    // The indexed properties reach the margins.
    camera->set("limit_bottom", 640);
    EXPECT_EQ(camera->get_limit(MARGIN_BOTTOM), 640);
    camera->set("drag_margin_top", 0.5);
    EXPECT_FLOAT_EQ(camera->get_drag_margin(MARGIN_TOP), 0.5f);
    memdelete(camera);
}

TEST_F(Camera2DTest, TheCurrentCameraCentresTheViewOnItsNode) {
    Camera2D *camera = camera_at(Vector2(500, 300));
    camera->make_current();
    EXPECT_TRUE(camera->is_current());
    // The view rectangle starts at (500 - 512, 300 - 300) = (-12, 0).
    EXPECT_NEAR(canvas_origin().x, 12, EPS);
    EXPECT_NEAR(canvas_origin().y, 0, EPS);
    EXPECT_NEAR(camera->get_camera_screen_center().x, 500, EPS);
    EXPECT_NEAR(camera->get_camera_screen_center().y, 300, EPS);

    // Without smoothing it follows through the transform notifications.
    camera->set_position(Vector2(600, 300));
    // The move reaches the camera as a notification, so a frame has to pass before the canvas
    // follows. The view then starts at 600 - 512 = 88.
    frame();
    EXPECT_NEAR(canvas_origin().x, -88, EPS);

    camera->set_offset(Vector2(10, -20)); // after the limits
    // set_offset scrolls at once, with no frame in between: the view starts at 88 + 10 = 98 across
    // and at 0 - 20 = -20 down.
    EXPECT_NEAR(canvas_origin().x, -98, EPS);
    EXPECT_NEAR(canvas_origin().y, 20, EPS);
}

TEST_F(Camera2DTest, LimitsClampTheViewAndTheRightAndTopOnesWinWhenTooNarrow) {
    Camera2D *camera = camera_at(Vector2(500, 300));
    camera->make_current();
    // The unlimited view would start at 500 - 512 = -12, so a left limit of 100 pushes it right.
    camera->set_limit(MARGIN_LEFT, 100);
    EXPECT_NEAR(canvas_origin().x, -100, EPS); // the view starts at the left limit
    camera->set_limit(MARGIN_LEFT, 0);
    camera->set_limit(MARGIN_RIGHT, 1000); // 1000 wide for a 1024-wide view
    // Both limits cannot hold. The left one alone would start the view at 0, but the right one has
    // the last word.
    EXPECT_NEAR(canvas_origin().x, 24, EPS); // starts at 1000 - 1024 = -24
    camera->set_limit(MARGIN_TOP, 0);
    camera->set_limit(MARGIN_BOTTOM, 500); // 500 high for a 600-high view
    // The bottom limit asks for a start at 500 - 600 = -100, and the top limit then brings it back
    // to 0.
    EXPECT_NEAR(canvas_origin().y, 0, EPS);  // aligned on the top limit
    // The centre follows the clamped view and not the node: -24 + 512 = 488.
    EXPECT_NEAR(camera->get_camera_screen_center().x, 488, EPS);
    EXPECT_NEAR(camera->get_camera_screen_center().y, 300, EPS);
}

TEST_F(Camera2DTest, SmoothingMovesAFractionOfTheRemainingDistancePerFrame) {
    struct Case {
        float speed;
        float centre_after_one_frame; // the node moved from 0 to 120
    };
    // c = speed × 1/60: a twelfth for speed 5; 2 for speed 120, which overshoots.
    const Case cases[] = {{5, 10}, {120, 240}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.speed);
        Camera2D *camera = camera_at(Vector2(0, 0));
        camera->set_enable_follow_smoothing(true);
        camera->set_follow_smoothing(c.speed);
        camera->make_current();
        // Without this call the first update would happen after the move and jump straight to 120,
        // leaving no smoothing to measure.
        camera->force_update_scroll(); // the snapping update after entering the tree
        camera->set_position(Vector2(120, 0));
        frame();
        EXPECT_NEAR(camera->get_camera_screen_center().x, c.centre_after_one_frame, EPS);
        // get_camera_position is the target, which is at 120 at once; only the screen centre lags
        // behind or overshoots.
        EXPECT_NEAR(camera->get_camera_position().x, 120, EPS);

        // Puts the view on the target. Otherwise one more step at speed 120 would swing from 240
        // to 240 + 2 × (120 - 240) = 0.
        camera->reset_smoothing();
        camera->force_update_scroll();
        EXPECT_NEAR(camera->get_camera_screen_center().x, 120, EPS);
        // Freed so that the next case starts without another current camera in the viewport.
        memdelete(camera);
    }
}

TEST_F(Camera2DTest, LimitSmoothingPullsTheTargetButTheSnapAppliesNoLimit) {
    Camera2D *camera = memnew(Camera2D);
    camera->set_position(Vector2(500, 300));
    camera->set_enable_follow_smoothing(true);
    // With both kinds of smoothing on, the limit shifts the target and the view eases towards it,
    // instead of the view being clamped directly.
    camera->set_limit_smoothing_enabled(true);
    camera->set_limit(MARGIN_LEFT, 100);
    root()->add_child(camera);
    camera->make_current(); // snaps: no limit at all
    EXPECT_NEAR(canvas_origin().x, 12, EPS);

    camera->set_follow_smoothing(60); // c = 1: the view lands on the pulled target
    frame();
    // The target is pulled right by 100 - (-12) = 112.
    EXPECT_NEAR(camera->get_camera_position().x, 612, EPS);
    // The view lands on 612 and so starts at 612 - 512 = 100, exactly on the left limit.
    EXPECT_NEAR(canvas_origin().x, -100, EPS);
}

TEST_F(Camera2DTest, ZoomScalesTheViewAndZeroIsRefused) {
    Camera2D *camera = camera_at(Vector2(500, 300));
    camera->make_current();
    camera->set_zoom(Vector2(2, 2)); // a 2048 × 1200 view around the node
    // Zoom is the size of the view relative to the screen, so the canvas is scaled by its inverse:
    // zoom 2 gives 0.5.
    EXPECT_NEAR(root()->get_canvas_transform().elements[0].x, 0.5f, EPS);
    EXPECT_NEAR(canvas_origin().x, 262, EPS); // (500 - 1024) × -0.5
    EXPECT_NEAR(canvas_origin().y, 150, EPS);

    {
        ReportCounter reports;
        // A value this close to zero counts as zero. The call is refused whole, so the earlier
        // zoom stays on both axes.
        camera->set_zoom(Vector2(0.000009f, 1));
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.last().message, "Zoom level must be different from 0 (can be negative).");
        EXPECT_EQ(camera->get_zoom(), Vector2(2, 2));
    }

    camera->set_zoom(Vector2(-1, 1)); // mirrors the view
    const Transform2D mirrored = root()->get_canvas_transform();
    EXPECT_NEAR(mirrored.elements[0].x, -1, EPS);
    // The mirrored canvas maps x to 1012 - x, which takes 500 to 512.
    EXPECT_NEAR(mirrored.xform(Vector2(500, 300)).x, 512, EPS); // the node stays in the middle
    camera->set_rotating(true); // the rotated basis keeps x positive and carries the sign on y
    const Transform2D rotated = root()->get_canvas_transform();
    EXPECT_NEAR(rotated.elements[0].x, 1, EPS);
    // The zoom (-1, 1) appears as (1, -1): the determinant is still -1, but the flip has moved to
    // the other axis.
    EXPECT_NEAR(rotated.elements[1].y, -1, EPS);
}

TEST_F(Camera2DTest, TheHorizontalOffsetPlacesOnceThenTheDragMarginsTakeOver) {
    Camera2D *camera = camera_at(Vector2(500, 300));
    camera->make_current();
    camera->set_h_drag_enabled(true);
    // The margin is a share of half the screen: 512 × 0.2 = 102.4, and half of that is added to
    // the node's position.
    camera->set_h_offset(0.5); // 500 + 512 × 0.2 × 0.5
    EXPECT_NEAR(camera->get_camera_position().x, 551.2f, EPS);

    // The target at 551.2 tolerates the node between 448.8 and 653.6. Had the offset been applied
    // again, the target would be 571.2.
    camera->set_position(Vector2(520, 300)); // inside the margins: no drag
    camera->force_update_scroll();
    EXPECT_NEAR(camera->get_camera_position().x, 551.2f, EPS);
    // 700 lies beyond 653.6, so the target is dragged until the node sits on the margin again: 700
    // - 102.4 = 597.6.
    camera->set_position(Vector2(700, 300)); // dragged to 700 - 512 × 0.2
    camera->force_update_scroll();
    EXPECT_NEAR(camera->get_camera_position().x, 597.6f, EPS);
}

TEST_F(Camera2DTest, AlignUsesTheTopMarginForANegativeVerticalOffset) {
    Camera2D *camera = camera_at(Vector2(500, 300));
    camera->make_current();
    camera->set_v_drag_enabled(true);
    // The two margins differ so that the result reveals which one was used: 0.8 leads to 60 and
    // 0.5 to 150.
    camera->set_drag_margin(MARGIN_TOP, 0.5);
    camera->set_drag_margin(MARGIN_BOTTOM, 0.8);
    camera->set_v_offset(-1); // per-update placement: the bottom margin, 300 - 300 × 0.8
    EXPECT_NEAR(camera->get_camera_position().y, 60, EPS);
    camera->align(); // the top margin: 300 - 300 × 0.5
    EXPECT_NEAR(camera->get_camera_position().y, 150, EPS);
}

TEST_F(Camera2DTest, OneCurrentCameraPerViewport) {
    Camera2D *first = camera_at(Vector2(500, 300));
    first->make_current();
    Camera2D *second = camera_at(Vector2(800, 300));
    second->make_current();
    EXPECT_FALSE(first->is_current());
    EXPECT_TRUE(second->is_current());
    // The view is centred on the second camera: 512 - 800 = -288.
    EXPECT_NEAR(canvas_origin().x, -288, EPS);

    second->clear_current(); // nobody is current; the canvas transform stays
    EXPECT_FALSE(first->is_current());
    EXPECT_FALSE(second->is_current());
    EXPECT_NEAR(canvas_origin().x, -288, EPS);

    // Made current outside the tree, a camera takes over when it enters.
    first->make_current();
    Camera2D *third = memnew(Camera2D);
    third->set_position(Vector2(600, 300));
    // Outside the tree this only marks the camera, so the first one stays current until the third
    // enters.
    third->make_current();
    EXPECT_TRUE(first->is_current());
    root()->add_child(third);
    EXPECT_FALSE(first->is_current());
    EXPECT_TRUE(third->is_current());

    // Only leaving the tree as the current camera resets the canvas transform.
    root()->remove_child(third);
    EXPECT_EQ(root()->get_canvas_transform(), Transform2D());
    EXPECT_TRUE(third->is_current()); // kept for the next entry
    memdelete(third);

    second->set("current", true);
    EXPECT_TRUE(second->is_current());
    second->set("current", false); // this camera only
    EXPECT_FALSE(second->is_current());
}

TEST_F(Camera2DTest, FollowersInTheViewportGroupHearEveryScroll) {
    Node *follower = memnew(Node);
    follower->set_name("Follower");
    follower->set_script(Variant(make_script({"_camera_moved"}).ptr()));
    // Joining this group is what makes a node a follower. The name is built from the viewport's
    // RID, so it has to match the one the camera builds for the same viewport.
    follower->add_to_group(StringName("__cameras_" + itos(int64_t(root()->get_viewport_rid().get_id()))));
    root()->add_child(follower);
    // Drops what the follower logged while entering the tree.
    event_log().clear();

    Camera2D *camera = camera_at(Vector2(500, 300));
    camera->make_current();
    camera->set_offset(Vector2(1, 0));
    // Called with the canvas transform (its origin moved by the offset) and half the screen.
    const std::vector<std::string> calls = event_log().filtered("Follower.base._camera_moved");
    // One call comes from make_current and one from set_offset; adding a camera that is not
    // current scrolls nothing.
    ASSERT_EQ(calls.size(), 2u);
    // The origin is 512 - 500 = 12, and then 11 once the offset has moved the view right by 1.
    EXPECT_NE(calls[0].find("(12, "), std::string::npos) << calls[0];
    EXPECT_NE(calls[1].find("(11, "), std::string::npos) << calls[1];
    for (const std::string &call : calls) {
        EXPECT_NE(call.find(" (512, 300)"), std::string::npos) << call;
    }
}

TEST_F(Camera2DTest, AFollowerMayFreeTheCameraFromItsMoveCall) {
    CameraFreer *freer = memnew(CameraFreer);
    freer->add_to_group(StringName("__cameras_" + itos(int64_t(root()->get_viewport_rid().get_id()))));
    root()->add_child(freer);
    using Step = void (*)(Camera2D *);
    // Each step is a different way into a scroll, and each has to survive losing the camera
    // halfway through.
    const Step steps[] = {
        [](Camera2D *p_camera) { p_camera->reset_smoothing(); },
        [](Camera2D *p_camera) { p_camera->set_zoom(Vector2(2, 2)); },
        [](Camera2D *p_camera) { p_camera->set_h_offset(0.5); },
        [](Camera2D *p_camera) { p_camera->make_current(); },
        [](Camera2D *p_camera) { p_camera->set("current", true); },
    };
    // A new camera is needed every time, because the step ends with the previous one freed; for
    // the same reason nothing is deleted here.
    for (Step step : steps) {
        Camera2D *camera = camera_at(Vector2(100, 100));
        freer->calls = 0;
        camera->make_current();
        ASSERT_EQ(freer->calls, 1);
        // Armed only after the first make_current, so that the camera is freed during the step and
        // not while it is being set up.
        freer->victim = camera;
        step(camera); // nothing may touch the camera after its follower freed it
        // Exactly one more call: making an already current camera current again still scrolls.
        EXPECT_EQ(freer->calls, 2);
        EXPECT_EQ(freer->victim, nullptr);
    }
}

TEST_F(Camera2DTest, ACustomViewportIsUsedWhileItExistsAndItsLossIsReported) {
    Viewport *custom = memnew(Viewport);
    // Unlike the root's size, so the origins below show which viewport was measured: half of it is
    // (100, 50), and 50 - 300 = -250.
    custom->set_size(Vector2(200, 100));
    root()->add_child(custom);
    Camera2D *camera = camera_at(Vector2(500, 300));
    {
        ReportCounter reports;
        camera->set_custom_viewport(nullptr);
        ASSERT_EQ(reports.count(), 1);
        EXPECT_EQ(reports.error(0), "Parameter \"p_viewport\" is null.");
    }
    Node *not_a_viewport = memnew(Node);
    root()->add_child(not_a_viewport);
    // A node of another type leaves the camera without a custom viewport.
    camera->set_custom_viewport(not_a_viewport);
    EXPECT_EQ(camera->get_custom_viewport(), nullptr);

    camera->set_custom_viewport(custom);
    EXPECT_EQ(camera->get_custom_viewport(), custom);
    camera->make_current();
    EXPECT_NEAR(custom->get_canvas_transform().get_origin().x, -400, EPS); // 500 - 100
    EXPECT_NEAR(custom->get_canvas_transform().get_origin().y, -250, EPS);
    // The root canvas is untouched, since the camera scrolls the custom viewport alone.
    EXPECT_EQ(root()->get_canvas_transform(), Transform2D());

    // The camera still holds the pointer, so it has to look up the stored instance id to notice
    // the loss before using it.
    memdelete(custom);
    {
        ReportCounter reports;
        camera->force_update_scroll();
        camera->align();
        ASSERT_EQ(reports.count(), 2);
        EXPECT_EQ(reports.error(0), "Condition \"custom_viewport && !ObjectDB::get_instance(custom_viewport_id)\" is true.");
    }
    root()->remove_child(camera); // skips the freed viewport
    memdelete(camera);
}

TEST_F(Camera2DTest, BadMarginsAndCallsOutsideTheTreeAreReported) {
    Camera2D *camera = camera_at(Vector2(0, 0));
    ReportCounter reports;
    camera->set_limit(Margin(4), 5);
    EXPECT_EQ(camera->get_limit(Margin(-1)), 0);
    camera->set_drag_margin(Margin(4), 0.5);
    EXPECT_FLOAT_EQ(camera->get_drag_margin(Margin(7)), 0);
    // One report for each of the four calls; the getters fall back to 0.
    EXPECT_EQ(reports.count(), 4);
    EXPECT_EQ(reports.error(0), "Index (int)p_margin = 4 is out of bounds (4 = 4).");

    root()->remove_child(camera);
    reports.clear();
    // Without a tree there is no viewport to align to, so the call stops with a report.
    camera->align();
    ASSERT_EQ(reports.count(), 1);
    EXPECT_EQ(reports.error(0), "Condition \"!is_inside_tree() || !viewport\" is true.");
    memdelete(camera);
}

} // namespace
